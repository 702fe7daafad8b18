#pragma once
// The in-process face: hidapi's functions answered by the units of one emulated bench
// (emulator/emulated_bench.h), for the tests, the demo and the emulated programs. It holds the bench;
// this is how a test reaches it. Each port's bridge is listed while a unit is plugged in there.
// Several threads may use it at once, one per unit.
#include "emulator/emulated_bench.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Serves `bench` from now on: nothing open, the listings counted from 0.
void EmulatedBenchReset(EmulatedBench bench);

// The bench of one configuration (BenchOfConfig): one unit, none, or a serial-less bridge ahead of
// the unit.
void EmulatedUnitReset(const EmulatedUnitConfig& config);

// One unit per port (BenchOfUnits).
void EmulatedUnitsReset(const std::vector<EmulatedUnitConfig>& units);

// While a program runs: a new unit plugged into port `slot`, the unit there unplugged or plugged
// back, or switched off and on (BenchAttach, BenchDetach, BenchReattach, BenchPowerCycle). A device
// opened before it went is served no more. As on a real bench, a unit switched off is back only
// kPowerCycleOffUs later, and a new node opens only kNodeSetUpUs after it is listed; each of those
// steps waits until the threads that keep listing have seen the slot as it was (bench_time.h).
void EmulatedSlotAttach(int slot, const EmulatedUnitConfig& config);
bool EmulatedSlotDetach(int slot);
bool EmulatedSlotReattach(int slot);
bool EmulatedSlotPowerCycle(int slot);

// What the technician does to the unit at port `slot` `afterMs` after its board's next
// ExitBootloader, on the clock of the first thread to ask the face for its devices from then on: a
// power cycle, unplugging it, or putting another unit (`swapIn`) in its place. Once.
enum class SlotChange { PowerCycle, Detach, Swap };
void EmulatedSlotAfterExit(int slot, uint32_t afterMs, SlotChange change, const EmulatedUnitConfig& swapIn = {});

// Called as each listing of the devices begins, with its number (1, 2, ... since the last reset): a
// test changes the bench there, between two steps of a program.
void EmulatedOnListing(std::function<void(int)> hook);

// The board of the unit listed first with a serial number (the one the updater takes), and of the
// unit at port `unit`.
const EmulatedBoardState& EmulatedBoard();
const EmulatedBoardState& EmulatedBoardOf(int unit);

// What the host sent the chip of either, byte for byte.
const std::vector<HostReport>& EmulatedHostReports();
const std::vector<HostReport>& EmulatedHostReportsOf(int unit);

// Puts a raw IN report in the first unit's queue, ahead of anything its chip sends later.
void EmulatedUnitQueueInReport(const std::vector<uint8_t>& report);

// Called with every bus write as the first unit's board sees it (a test uses it to change the world mid-run).
void EmulatedUnitOnBusWrite(std::function<void(const BusEvent&)> hook);

// Read and write requests (0x10, 0x11, 0x14) that arrived while a chip was still busy with the
// transfer before; the chip held each until the bus was free. Over every unit.
int EmulatedRequestsMetBusyChip();

// The device path the face lists for the bridge at port `index` (a new one each time a device is
// plugged in there): a real file, so that the bridge lock
// (hidsmbus/bridge_lock.h) can be taken on it, by the tool or by a test playing another program.
std::string EmulatedBridgePath(int index);

// How many times the face was asked for its list of devices since the last reset (hid_enumerate):
// the platform's listing, which a run asks once.
int EmulatedListings();

// Index of the bridge that was opened last, -1 if none; and whether a device is open now.
int EmulatedOpenedBridge();
bool EmulatedBridgeIsOpen();
