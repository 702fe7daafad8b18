/*
 * Names each listed UnitResult in the text the station shows and records; a value outside the
 * listed cases falls through to the empty text.
 */
#include "station/unit_state.h"

const char* UnitResultName(UnitResult result)
{
    switch (result) {
    case UnitResult::Pending:
        return "pending";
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
    return "";
}
