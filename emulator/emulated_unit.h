#pragma once
// An emulated unit: a CP2112 bridge and the VORNIC board on its SMBus. The models act on the chip
// and the board they are given; a bench (emulated_bench.h) holds the units a face serves.
#include "emulator/board_model.h"
#include "emulator/chip_model.h"
#include "emulator/unit_config.h"

#include <string>

struct EmulatedUnit {
    ChipModel chip;  // its configuration is the unit's
    BoardModel board;
};

// Makes `unit` fresh (nothing queued, empty logs, a blank flash) as `config` describes it.
void EmulatedUnitStart(EmulatedUnit& unit, const EmulatedUnitConfig& config);

// The unit's power goes and comes back: the chip starts afresh (the cable back in, if it was
// pulled), and the board as BoardPowerCycle says. Its flash and its logs stay.
void EmulatedUnitPowerCycle(EmulatedUnit& unit);

// The bridge's USB strings, as every face of the emulated unit shows them.
constexpr const char* kEmulatedManufacturer = "Emulated";
constexpr const char* kEmulatedProduct = "CP2112 HID USB-to-SMBus Bridge";

// The serial number of bridge `index`: 8 hex digits, as a genuine chip gives ("0000E100",
// "0000E101", ...). The in-process face lists its bridges with them, and the USB face gives the
// first unless told another.
std::string EmulatedSerial(int index);

// The USB port bridge `index` hangs on, named as Linux names ports and as the test machine's are:
// each bridge on port 1 of a bus of its own, "1-1", "2-1", "3-1", ...
std::string EmulatedSlot(int index);
