#include "emulator/board_model.h"

#include "clock/device_time.h"
#include "clock/wait.h"

#include <cstring>
#include <deque>

namespace {

constexpr uint8_t kApplication = 0x78;
constexpr uint8_t kBootloader = 0x50;

// One board's state; one per unit, like the chips (chip_model.h).
struct Board {
    EmulatedBoardState state;
    uint8_t major = 0;
    uint8_t minor = 0;
    size_t block = 0;
    size_t chunk = 0;  // chunks received since the last block index
    int bootloaderStartMs = 0;
    uint64_t bootloaderReadyMs = 0;  // the bootloader answers from this time on
    bool record = true;
    std::function<void(const BusEvent&)> onWrite;
};

std::deque<Board> g_boards(1);
size_t g_selected = 0;

Board& Current()
{
    return g_boards[g_selected];
}

bool Answers(uint8_t address)
{
    return (Current().state.mode == BoardMode::Running && address == kApplication) ||
           (Current().state.mode == BoardMode::Bootloader && address == kBootloader && NowMs() >= Current().bootloaderReadyMs);
}

BusEvent Log(bool isWrite, uint8_t address, const uint8_t* bytes, size_t length, bool acknowledged)
{
    BusEvent event{NowMs(), NowUs(), isWrite, address, std::vector<uint8_t>(bytes, bytes + length), acknowledged};
    if (Current().record)
        Current().state.bus.push_back(event);
    return event;
}

void Apply(uint8_t address, const uint8_t* bytes, size_t length)
{
    if (address == kApplication) {
        if (length == 2 && bytes[0] == 0x0F && bytes[1] == 0x40) {
            Current().state.mode = BoardMode::Bootloader;
            Current().bootloaderReadyMs = NowMs() + static_cast<uint64_t>(Current().bootloaderStartMs);
        }
        return;
    }
    if (length == 2 && bytes[0] == 0x01) {
        Current().block = bytes[1];
        Current().chunk = 0;
    } else if (length == 18 && bytes[0] == 0x41 && bytes[1] == 0x10) {
        // A bootloader takes 32 chunks per block; more would spill into the next block.
        if (Current().chunk < 32)
            std::memcpy(&Current().state.flash[Current().block * 512 + Current().chunk * 16], &bytes[2], 16);
        ++Current().chunk;
    } else if (length == 2 && bytes[0] == 0x02 && bytes[1] == 0x00) {
        ++Current().state.exitBootloaderCount;
        Current().state.mode = BoardMode::Running;
    }
}

}  // namespace

void BoardReset(const EmulatedUnitConfig& config)
{
    Board& board = Current();
    board = Board{};
    board.state.mode = config.mode;
    board.state.flash.assign(kFlashSize, 0x00);
    board.major = config.versionMajor;
    board.minor = config.versionMinor;
    board.bootloaderStartMs = config.bootloaderStartMs;
    board.record = config.recordTraffic;
}

void BoardSelectUnit(int unit)
{
    while (g_boards.size() <= static_cast<size_t>(unit))
        g_boards.emplace_back();
    g_selected = static_cast<size_t>(unit);
}

void BoardDropOtherUnits()
{
    g_boards.resize(1);
    g_selected = 0;
}

void EmulatedUnitOnBusWrite(std::function<void(const BusEvent&)> hook)
{
    Current().onWrite = std::move(hook);
}

bool BoardRead(uint8_t address, uint8_t reg, std::vector<uint8_t>& answer)
{
    const bool acknowledged = Answers(address);
    Log(false, address, &reg, 1, acknowledged);
    answer.clear();
    if (!acknowledged)
        return false;
    if (address == kApplication && reg == 0x04)
        answer = {Current().major, Current().minor};
    else if (address == kBootloader && reg == 0x8A)
        answer = {0x01};
    return true;
}

bool BoardWrite(uint8_t address, const uint8_t* bytes, size_t length)
{
    const bool acknowledged = Answers(address);
    const BusEvent event = Log(true, address, bytes, length, acknowledged);
    if (acknowledged)
        Apply(address, bytes, length);
    if (Current().onWrite)
        Current().onWrite(event);
    return acknowledged;
}

const EmulatedBoardState& EmulatedBoard()
{
    return EmulatedBoardOf(0);
}

const EmulatedBoardState& EmulatedBoardOf(int unit)
{
    return g_boards.at(static_cast<size_t>(unit)).state;
}
