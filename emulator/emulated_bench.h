#pragma once
// A bench: the USB ports a face serves, each with a unit plugged in, a unit unplugged, or nothing.
// A value: a face holds the one bench it serves, and the tests build theirs.
#include "emulator/emulated_unit.h"

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

struct BenchSlot {
    std::string port;                  // the USB port, as EmulatedSlot names it
    std::string serial;                // what the bridge reports; empty: it cannot report one
    std::optional<EmulatedUnit> unit;  // the unit at this port, plugged in or not; none: an empty port
    bool attached = false;             // plugged in: listed and served
    int attachments = 0;               // how often a device appeared here: an opener of an earlier one is not served
};

struct EmulatedBench {
    std::deque<BenchSlot> slots;  // a deque: a slot stays where it is while a face serves it
};

// One unit per port, in this order, with serial EmulatedSerial(i) unless a configuration gives its
// own (their `bridges` and `firstBridgeWithoutSerial` are not used).
EmulatedBench BenchOfUnits(const std::vector<EmulatedUnitConfig>& units);

// The bench one configuration describes: `bridges` units alike (none with 0), the first of them
// without a serial number when `firstBridgeWithoutSerial` says so (then at least two).
EmulatedBench BenchOfConfig(const EmulatedUnitConfig& config);

// The bench VORNIC_EMU_* describes (docs/dev/emulated-unit.md): one configuration, or with
// VORNIC_EMU_UNITS=N, N units, unit i taking VORNIC_EMU_<SETTING>_<i> where it is set. Writes a line
// to standard error and returns false for a value it does not understand.
bool BenchFromEnvironment(EmulatedBench* bench);

// Plugs a new unit into port `slot` (the bench grows to have it), or plugs the unit already there
// back in. False when there is none to plug back.
void BenchAttach(EmulatedBench& bench, size_t slot, const EmulatedUnitConfig& config);
bool BenchReattach(EmulatedBench& bench, size_t slot);

// Unplugs the unit at port `slot`; it stays on the bench, as it was when it went. False when none
// is plugged in there.
bool BenchDetach(EmulatedBench& bench, size_t slot);

// Switches the unit at port `slot` off and on: it leaves the bus and comes back as
// EmulatedUnitPowerCycle says, as a new device. False when there is no unit there.
bool BenchPowerCycle(EmulatedBench& bench, size_t slot);

// The unit listed first with a serial number, the one the updater takes; null when there is none.
EmulatedUnit* BenchFirstWithSerial(EmulatedBench& bench);
