#include "emulator/board_model.h"

#include "clock/device_time.h"
#include "clock/wait.h"
#include "emulator/emulated_unit.h"

#include <cstring>

namespace {

constexpr uint8_t kApplication = 0x78;
constexpr uint8_t kBootloader = 0x50;

bool Answers(const EmulatedUnit& unit, uint8_t address)
{
    const EmulatedBoardState& state = unit.board.state;
    return (state.mode == BoardMode::Running && address == kApplication) ||
           (state.mode == BoardMode::Bootloader && address == kBootloader && NowMs() >= unit.board.bootloaderReadyMs);
}

BusEvent Log(EmulatedUnit& unit, bool isWrite, uint8_t address, const uint8_t* bytes, size_t length, bool acknowledged)
{
    BusEvent event{NowMs(), NowUs(), isWrite, address, std::vector<uint8_t>(bytes, bytes + length), acknowledged};
    if (unit.config.recordTraffic)
        unit.board.state.bus.push_back(event);
    return event;
}

void Apply(EmulatedUnit& unit, uint8_t address, const uint8_t* bytes, size_t length)
{
    BoardModel& board = unit.board;
    if (address == kApplication) {
        if (length == 2 && bytes[0] == 0x0F && bytes[1] == 0x40) {
            board.state.mode = BoardMode::Bootloader;
            board.bootloaderReadyMs = NowMs() + static_cast<uint64_t>(unit.config.bootloaderStartMs);
        }
        return;
    }
    if (length == 2 && bytes[0] == 0x01) {
        board.block = bytes[1];
        board.chunk = 0;
    } else if (length == 18 && bytes[0] == 0x41 && bytes[1] == 0x10) {
        // A bootloader takes 32 chunks per block; more would spill into the next block.
        if (board.chunk < 32)
            std::memcpy(&board.state.flash[board.block * 512 + board.chunk * 16], &bytes[2], 16);
        ++board.chunk;
    } else if (length == 2 && bytes[0] == 0x02 && bytes[1] == 0x00) {
        ++board.state.exitBootloaderCount;
        board.state.mode = BoardMode::Running;
    }
}

}  // namespace

void BoardReset(EmulatedUnit& unit)
{
    unit.board = BoardModel{};
    unit.board.state.mode = unit.config.mode;
    unit.board.state.flash.assign(kFlashSize, 0x00);
}

bool BoardRead(EmulatedUnit& unit, uint8_t address, uint8_t reg, std::vector<uint8_t>& answer)
{
    const bool acknowledged = Answers(unit, address);
    Log(unit, false, address, &reg, 1, acknowledged);
    answer.clear();
    if (!acknowledged)
        return false;
    if (address == kApplication && reg == 0x04)
        answer = {unit.config.versionMajor, unit.config.versionMinor};
    else if (address == kBootloader && reg == 0x8A)
        answer = {0x01};
    return true;
}

bool BoardWrite(EmulatedUnit& unit, uint8_t address, const uint8_t* bytes, size_t length)
{
    const bool acknowledged = Answers(unit, address);
    const BusEvent event = Log(unit, true, address, bytes, length, acknowledged);
    if (acknowledged)
        Apply(unit, address, bytes, length);
    if (unit.board.onWrite)
        unit.board.onWrite(event);
    return acknowledged;
}
