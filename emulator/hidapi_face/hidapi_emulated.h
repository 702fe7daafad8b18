#pragma once
// The in-process face: hidapi's functions answered by emulated units, one bridge each, for the
// tests, the demo and the emulated programs. It keeps the units; this is how a test reaches them.
// Bridge index i hangs on the USB port EmulatedSlot(i). Several threads may use it at once, one per
// unit.
#include "emulator/emulated_unit.h"

#include <functional>
#include <string>
#include <vector>

// Starts one fresh unit (nothing open, nothing queued, empty logs) built from `config`, listed as
// its configuration says (one bridge, none, or a serial-less one ahead of a good one).
void EmulatedUnitReset(const EmulatedUnitConfig& config);

// Starts several units, each a bridge of its own with its own board, listed in this order with the
// serial numbers EmulatedSerial(0), (1), ... unless a configuration gives its own (`bridges` and
// `firstBridgeWithoutSerial` of these configurations are not used).
void EmulatedUnitsReset(const std::vector<EmulatedUnitConfig>& units);

// The board of unit 0 (of the only unit, unless EmulatedUnitsReset made more), and of unit `unit`.
const EmulatedBoardState& EmulatedBoard();
const EmulatedBoardState& EmulatedBoardOf(int unit);

// What the host sent unit 0's chip, and unit `unit`'s, byte for byte.
const std::vector<HostReport>& EmulatedHostReports();
const std::vector<HostReport>& EmulatedHostReportsOf(int unit);

// Puts a raw IN report in unit 0's queue, ahead of anything its chip sends later.
void EmulatedUnitQueueInReport(const std::vector<uint8_t>& report);

// Called with every bus write as unit 0's board sees it (a test uses it to change the world mid-run).
void EmulatedUnitOnBusWrite(std::function<void(const BusEvent&)> hook);

// Read and write requests (0x10, 0x11, 0x14) that arrived while a chip was still busy with the
// transfer before; the chip held each until the bus was free. Over every unit.
int EmulatedRequestsMetBusyChip();

// The device path the face lists for bridge `index`: a real file, so that the bridge lock
// (hidsmbus/bridge_lock.h) can be taken on it, by the tool or by a test playing another program.
std::string EmulatedBridgePath(int index);

// How many times the face was asked for its list of devices since the last reset (hid_enumerate):
// the platform's listing, which a run asks once.
int EmulatedListings();

// Index of the bridge that was opened last, -1 if none; and whether a device is open now.
int EmulatedOpenedBridge();
bool EmulatedBridgeIsOpen();
