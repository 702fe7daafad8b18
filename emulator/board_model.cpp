/*
 * Emulates the board on the bus: the firmware answers at 0x78 while running, and the bootloader
 * answers at 0x50 once its start time has passed. An acknowledged write may switch modes or fill
 * flash. The update's progress decides which mode and version a power cycle brings back.
 */
#include "emulator/board_model.h"

#include "clock/wait.h"

#include <cstring>

namespace {

constexpr uint8_t kApplication = 0x78;
constexpr uint8_t kBootloader = 0x50;
// A block is 512 bytes of flash, filled by 16-byte chunks: 32 × 16 = 512.
constexpr size_t kChunksPerBlock = 32;

bool Answers(const BoardModel& board, uint8_t address)
{
    const EmulatedBoardState& state = board.state;
    // The bootloader stays silent until bootloaderReadyMs. Entered at 1000 ms with a 200 ms start,
    // 0x50 first acknowledges at 1200 ms.
    return (state.mode == BoardMode::Running && address == kApplication) ||
           (state.mode == BoardMode::Bootloader && address == kBootloader && NowMs() >= board.bootloaderReadyMs);
}

BusEvent Log(BoardModel& board, bool isWrite, uint8_t address, const uint8_t* bytes, size_t length, bool acknowledged)
{
    BusEvent event{NowMs(), NowUs(), isWrite, address, std::vector<uint8_t>(bytes, bytes + length), acknowledged};
    if (board.recordTraffic)
        board.state.bus.push_back(event);
    return event;
}

void BeginUpdate(BoardModel& board)
{
    board.update = BoardUpdate::Begun;
    board.blockOpen = false;
    board.aBlockWasShort = false;
}

void Apply(BoardModel& board, uint8_t address, const uint8_t* bytes, size_t length)
{
    if (address == kApplication) {
        // Only the two bytes 0x0F 0x40 act on the firmware; any other write to it is acknowledged
        // and ignored.
        if (length == 2 && bytes[0] == 0x0F && bytes[1] == 0x40) {
            board.state.mode = BoardMode::Bootloader;
            board.bootloaderReadyMs = NowMs() + static_cast<uint64_t>(board.bootloaderStartMs);
            BeginUpdate(board);
        }
        return;
    }
    if (length == 2 && bytes[0] == 0x01) {
        if (board.update != BoardUpdate::Begun)
            BeginUpdate(board);
        // A new block index before the previous block reached 32 chunks marks the image short,
        // which keeps the update from finishing.
        if (board.blockOpen && board.chunk < kChunksPerBlock)
            board.aBlockWasShort = true;
        board.block = bytes[1];
        board.chunk = 0;
        board.blockOpen = true;
    } else if (length == 18 && bytes[0] == 0x41 && bytes[1] == 0x10) {
        // A bootloader takes 32 chunks per block; more would spill into the next block.
        if (board.chunk < kChunksPerBlock)
            std::memcpy(&board.state.flash[board.block * 512 + board.chunk * 16], &bytes[2], 16);
        // Counted even past 32. Block 3, chunk 5 lands at 3 × 512 + 5 × 16 = 1616.
        ++board.chunk;
    } else if (length == 2 && bytes[0] == 0x02 && bytes[1] == 0x00) {
        ++board.state.exitBootloaderCount;
        board.state.lastExitUs = NowUs();
        board.state.mode = BoardMode::Running;
        // Whole needs the last block at 32 chunks and no earlier short block. Otherwise the update
        // stays Begun, and a power cycle brings back the bootloader.
        const bool whole = board.blockOpen && board.chunk >= kChunksPerBlock && !board.aBlockWasShort;
        if (board.update == BoardUpdate::Begun && whole)
            board.update = BoardUpdate::Finished;
    }
}

}  // namespace

void BoardReset(BoardModel& board, const EmulatedUnitConfig& config)
{
    // Replacing the whole model also drops a test's onWrite hook and the bus log.
    board = BoardModel{};
    board.state.mode = config.mode;
    board.state.versionMajor = config.versionMajor;
    board.state.versionMinor = config.versionMinor;
    board.state.flash.assign(kFlashSize, 0x00);
    board.bootloaderStartMs = config.bootloaderStartMs;
    board.keepsOldFirmware = config.keepsOldFirmware;
    board.comesBackInBootloader = config.comesBackInBootloader;
    board.recordTraffic = config.recordTraffic;
}

void BoardPowerCycle(BoardModel& board)
{
    EmulatedBoardState& state = board.state;
    // A pending return to the bootloader is used up before the new firmware is started.
    if (board.update == BoardUpdate::Finished && board.comesBackInBootloader > 0) {
        --board.comesBackInBootloader;
        state.mode = BoardMode::Bootloader;
    } else if (board.update == BoardUpdate::Finished) {
        state.mode = BoardMode::Running;
        if (!board.keepsOldFirmware) {
            state.versionMajor = 1;
            state.versionMinor = state.flash[0];
        }
    } else if (board.update == BoardUpdate::Begun) {
        state.mode = BoardMode::Bootloader;
    }
    ++state.powerCycles;
    board.block = 0;
    board.chunk = 0;
    board.blockOpen = false;
    // Progress is cleared, so only a fresh EnterBootloader or block index begins another update.
    board.update = BoardUpdate::None;
    board.aBlockWasShort = false;
    board.bootloaderReadyMs = 0;
}

bool BoardRead(BoardModel& board, uint8_t address, uint8_t reg, std::vector<uint8_t>& answer)
{
    const bool acknowledged = Answers(board, address);
    Log(board, false, address, &reg, 1, acknowledged);
    answer.clear();
    if (!acknowledged)
        return false;
    if (address == kApplication && reg == 0x04)
        answer = {board.state.versionMajor, board.state.versionMinor};
    else if (address == kBootloader && reg == 0x8A)
        answer = {0x01};
    return true;
}

bool BoardWrite(BoardModel& board, uint8_t address, const uint8_t* bytes, size_t length)
{
    const bool acknowledged = Answers(board, address);
    const BusEvent event = Log(board, true, address, bytes, length, acknowledged);
    if (acknowledged)
        Apply(board, address, bytes, length);
    // The hook sees every write, acknowledged or not, after Apply has changed the state.
    if (board.onWrite)
        board.onWrite(event);
    return acknowledged;
}
