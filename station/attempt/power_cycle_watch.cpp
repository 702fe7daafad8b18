/*
 * Follows a unit by its slot in device listings. SerialTellsApart decides once whether a serial is
 * usable. WatchSlot classifies the slot on each poll. SlotStillHolds checks, before writing, that
 * the slot's listing is unchanged.
 */
#include "station/attempt/power_cycle_watch.h"

#include <algorithm>

bool SerialTellsApart(const BridgeListing& unit, const std::vector<BridgeListing>& attached)
{
    if (!unit.hasSerial || unit.serial.empty())
        return false;
    return std::none_of(attached.begin(), attached.end(), [&unit](const BridgeListing& other) {
        // Only bridges in other slots count, so the unit's own entry in `attached` never
        // disqualifies it.
        return other.slot != unit.slot && other.hasSerial && other.serial == unit.serial;
    });
}

SlotNow WatchSlot(const WatchedUnit& unit, const std::vector<BridgeListing>& now, bool wentAway, BridgeListing* found)
{
    const auto inSlot = std::find_if(now.begin(), now.end(),
                                     [&unit](const BridgeListing& bridge) { return bridge.slot == unit.listing.slot; });
    if (inSlot == now.end())
        return SlotNow::Empty;
    *found = *inSlot;
    // A changed path counts as a returned device even before the unit was seen gone; once it has
    // gone, the same path counts too.
    if (!wentAway && inSlot->path == unit.listing.path)
        return SlotNow::Unchanged;
    if (unit.serialTrusted && (!inSlot->hasSerial || inSlot->serial != unit.listing.serial))
        return SlotNow::OtherUnit;
    return SlotNow::SameUnit;
}

bool SlotStillHolds(const BridgeListing& looked, const std::vector<BridgeListing>& now)
{
    return std::any_of(now.begin(), now.end(), [&](const BridgeListing& bridge) {
        return bridge.slot == looked.slot && bridge.path == looked.path && bridge.hasSerial == looked.hasSerial &&
               bridge.serial == looked.serial;
    });
}
