#pragma once
// The VORNIC board on the emulated SMBus: running firmware at 0x78, bootloader at 0x50.
#include "emulator/unit_config.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct EmulatedUnit;

// One SMBus transaction as the board saw it.
struct BusEvent {
    uint64_t timeMs = 0;
    uint64_t timeUs = 0;
    bool isWrite = false;
    uint8_t address = 0;
    std::vector<uint8_t> bytes;  // a write's bytes; for a read, the register number
    bool acknowledged = false;
};

constexpr size_t kFlashSize = size_t{255} * 512;

// What a test may look at of a board.
struct EmulatedBoardState {
    BoardMode mode = BoardMode::Running;
    std::vector<uint8_t> flash;  // the bootloader's flash, kFlashSize bytes, 0x00 until written
    std::vector<BusEvent> bus;   // every transaction, in order
    int exitBootloaderCount = 0;
};

// One board: what it shows, and where the bootloader stands in its image.
struct BoardModel {
    EmulatedBoardState state;
    size_t block = 0;
    size_t chunk = 0;                              // chunks received since the last block index
    uint64_t bootloaderReadyMs = 0;                // the bootloader answers from this time on
    std::function<void(const BusEvent&)> onWrite;  // a test's hook, called with every bus write
};

// The unit's board as its configuration describes it (unit.config).
void BoardReset(EmulatedUnit& unit);

// A register read: true when the address acknowledged, with the board's answer in `answer`.
bool BoardRead(EmulatedUnit& unit, uint8_t address, uint8_t reg, std::vector<uint8_t>& answer);

// A write: true when the address acknowledged.
bool BoardWrite(EmulatedUnit& unit, uint8_t address, const uint8_t* bytes, size_t length);
