/*
 * Gives each UnitResult and Confirmation the fixed text the station shows and records for it, such
 * as "up-to-date" or "not-back".
 */
#include "station/unit/unit_state.h"

const char* UnitResultName(UnitResult result)
{
    switch (result) {
    case UnitResult::Pending:
        return "pending";
    case UnitResult::Writing:
        return "writing";
    case UnitResult::Updated:
        return "updated";
    case UnitResult::UpToDate:
        return "up-to-date";
    case UnitResult::Newer:
        return "newer";
    case UnitResult::Failed:
        return "failed";
    case UnitResult::Abandoned:
        return "abandoned";
    case UnitResult::NotStarted:
        return "not-started";
    case UnitResult::InUse:
        return "in-use";
    }
    // Each enumerator has its own case, so only a value outside them gets here, and it gets the
    // empty text.
    return "";
}

const char* ConfirmationName(Confirmation confirmation)
{
    switch (confirmation) {
    case Confirmation::None:
        // None shares the empty text with an out-of-range value.
        return "";
    case Confirmation::Off:
        return "off";
    case Confirmation::Confirmed:
        return "confirmed";
    case Confirmation::OtherVersion:
        return "other-version";
    case Confirmation::Bootloader:
        return "bootloader";
    case Confirmation::Removed:
        return "removed";
    case Confirmation::NotBack:
        return "not-back";
    case Confirmation::Unreadable:
        return "unreadable";
    case Confirmation::Stopped:
        return "stopped";
    case Confirmation::SameVersion:
        return "same-version";
    }
    // As in UnitResultName, only a value outside the enumerators reaches this line.
    return "";
}
