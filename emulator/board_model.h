#pragma once
// The VORNIC board on the emulated SMBus: running firmware at 0x78, bootloader at 0x50.
#include "emulator/unit_config.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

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
    uint8_t versionMajor = 1;  // what the running firmware reports
    uint8_t versionMinor = 0;
    std::vector<uint8_t> flash;  // the bootloader's flash, kFlashSize bytes, 0x00 until written
    std::vector<BusEvent> bus;   // every transaction, in order, over power cycles
    int exitBootloaderCount = 0;
    uint64_t lastExitUs = 0;  // when the last ExitBootloader came
    int powerCycles = 0;
};

// Where the last update stands since the board was powered: what it comes back as after a power
// cycle.
enum class BoardUpdate {
    None,      // none began: the board comes back as it was
    Begun,     // EnterBootloader or a block came, and no whole image was closed by ExitBootloader
    Finished,  // ExitBootloader came after every block was whole: the new firmware starts
};

// One board: what it shows, and where the bootloader stands in its image.
struct BoardModel {
    EmulatedBoardState state;
    size_t block = 0;
    size_t chunk = 0;  // chunks received since the last block index
    bool blockOpen = false;
    BoardUpdate update = BoardUpdate::None;
    bool aBlockWasShort = false;                   // a block index came before the block before it was whole
    uint64_t bootloaderReadyMs = 0;                // the bootloader answers from this time on
    int bootloaderStartMs = 0;                     // how long the bootloader takes to start
    bool keepsOldFirmware = false;                 // a finished update does not start: it runs what it ran
    int comesBackInBootloader = 0;                 // finished updates still to come back in the bootloader
    bool recordTraffic = true;                     // keep the bus log
    std::function<void(const BusEvent&)> onWrite;  // a test's hook, called with every bus write
};

// A board as `config` describes it, with a blank flash and empty logs.
void BoardReset(BoardModel& board, const EmulatedUnitConfig& config);

// The board loses its power and gets it back: it starts the firmware in its flash (version 1.<the
// flash's first byte>) when its last update finished (unless it keeps its old firmware, or is to
// come back in its bootloader), its bootloader when that update was cut off,
// and what it ran before when no update began. Its flash and its logs stay.
void BoardPowerCycle(BoardModel& board);

// A register read: true when the address acknowledged, with the board's answer in `answer`.
bool BoardRead(BoardModel& board, uint8_t address, uint8_t reg, std::vector<uint8_t>& answer);

// A write: true when the address acknowledged.
bool BoardWrite(BoardModel& board, uint8_t address, const uint8_t* bytes, size_t length);
