#pragma once
// A bench: the USB ports a face serves, each with a unit plugged in, a unit unplugged, or nothing.
// A value: a face holds the one bench it serves, and the tests build theirs.
#include "emulator/emulated_unit.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

// A real bench takes its time: a unit switched off stays off the bus for a while, and the node of a
// device that appears is listed before its user may open it (the system is still setting it up: on
// Linux, udev applies the rule that gives the node to plugdev after the node appears). Both are on the
// bench's time (the latest any program driving it has reached), and no kinder than a real bench's.
constexpr uint64_t kPowerCycleOffUs = 2'000'000;
constexpr uint64_t kNodeSetUpUs = 1'000'000;

struct BenchSlot {
    std::string port;                    // the USB port, as EmulatedSlot names it
    std::string serial;                  // what the bridge reports; empty: it cannot report one
    std::optional<EmulatedUnit> unit;    // the unit at this port, plugged in or not; none: an empty port
    bool attached = false;               // plugged in: listed and served
    int attachments = 0;                 // how often a device appeared here: an opener of an earlier one is not served
    std::optional<uint64_t> offUntilUs;  // switched off: on the bus again at this bench time
    uint64_t openableFromUs = 0;         // its node may be opened from this bench time on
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
// back in, at bench time `nowUs`: listed at once, opened only kNodeSetUpUs later. False when there
// is none to plug back.
void BenchAttach(EmulatedBench& bench, size_t slot, const EmulatedUnitConfig& config, uint64_t nowUs);
bool BenchReattach(EmulatedBench& bench, size_t slot, uint64_t nowUs);

// Unplugs the unit at port `slot`; it stays on the bench, as it was when it went. False when none
// is plugged in there.
bool BenchDetach(EmulatedBench& bench, size_t slot);

// Switches the unit at port `slot` off at bench time `nowUs`: it leaves the bus, and restarts as
// EmulatedUnitPowerCycle says. It comes back as a new device kPowerCycleOffUs later (BenchTakeStep).
// False when there is no unit there.
bool BenchPowerCycle(EmulatedBench& bench, size_t slot, uint64_t nowUs);

// What is due at bench time `nowUs` at port `slot`: the unit switched off is back on the bus, or the
// node that appeared may be opened now.
enum class SlotStep { None, ComesBack, NodeSetUp };
SlotStep BenchDueStep(const BenchSlot& slot, uint64_t nowUs);

// Takes the step BenchDueStep named.
void BenchTakeStep(BenchSlot& slot, SlotStep step);

// Whether the node of the device at port `slot` may be opened.
bool BenchNodeOpenable(const BenchSlot& slot);

// The unit listed first with a serial number, the one the updater takes; null when there is none.
EmulatedUnit* BenchFirstWithSerial(EmulatedBench& bench);
