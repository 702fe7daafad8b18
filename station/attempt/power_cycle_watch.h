#pragma once
// Telling a unit by its slot in the system's listing: whether the slot still holds the bridge that
// was read, and whether an updated unit has come back after its power cycle. Serials cannot be
// trusted alone (one batch may share one, or have none): a unit is known by its slot, and its serial
// tells it from another unit only where no other attached bridge had it.
#include "bridge/bridge.h"

#include <vector>

enum class SlotNow {
    Unchanged,  // the device that was updated is still there: no power cycle yet
    Empty,      // nothing in the slot: the unit is off, or unplugged
    SameUnit,   // a device came back in the slot, and it is the unit
    OtherUnit,  // a device with another serial came into the slot: a new unit
};

struct WatchedUnit {
    BridgeListing listing;       // as it was when it was updated
    bool serialTrusted = false;  // it has a serial, and no other attached bridge had the same
};

// Whether `unit`'s serial tells it apart: it has one, and no other bridge in `attached` has it.
bool SerialTellsApart(const BridgeListing& unit, const std::vector<BridgeListing>& attached);

// What the unit's slot holds in `now`; `wentAway` when the updated device has been seen gone (its
// slot empty, or its handle refused), so that a device at the same path is a new one. `*found` is
// the slot's listing, when there is one.
SlotNow WatchSlot(const WatchedUnit& unit, const std::vector<BridgeListing>& now, bool wentAway, BridgeListing* found);

// Whether `now`, a fresh listing, still shows the bridge `looked` at in its slot: same slot, same
// device path, same serial. A unit swapped or a port renamed since is not the unit that was read.
bool SlotStillHolds(const BridgeListing& looked, const std::vector<BridgeListing>& now);
