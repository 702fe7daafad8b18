/*
 * Test helpers that the station tests share: unit configs, a captured station run, a scratch
 * folder holding both images with its log reader, flash and bus inspection of emulated boards, and
 * Ctrl-C delivery.
 */
#include "tests/station_bench.h"

#include "station/station_run.h"
#include "station/stop/stop_signals.h"

#include <csignal>
#include <filesystem>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#endif

// Every unit built here gets power cycled kPowerCycleAfterMs after its update; tests zero that
// field to model a unit never cycled.
EmulatedUnitConfig Unit(uint8_t minor, uint8_t latch, BoardMode mode)
{
    EmulatedUnitConfig config;
    config.versionMinor = minor;
    config.latch = latch;
    config.mode = mode;
    config.powerCycleAfterExitMs = kPowerCycleAfterMs;
    return config;
}

ToolRun RunStationWith(const std::vector<std::string>& arguments, const std::string& input)
{
    return Capture([&] { return RunStation(arguments); }, input);
}

Bench::Bench()
{
    // Flipping every bit of byte 1 makes the images differ inside their first block, not only in
    // length.
    image2[1] ^= 0xFF;
    folder.Write("DATA.bin", image1);
    folder.Write("DATA1.bin", image2);
}

std::string Bench::LogPath() const
{
    return (std::filesystem::path(folder.Path()) / "vornic-station-log.csv").string();
}

namespace {

bool IsWritingRow(const std::string& line)
{
    // Matches a writing record in either log format: a CSV field or a JSON result.
    return line.find(",writing,") != std::string::npos || line.find("\"result\":\"writing\"") != std::string::npos;
}

}  // namespace

std::vector<std::string> Bench::AllLogLines() const
{
    std::string text;
    ReadWholeFile(LogPath(), &text);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> Bench::LogLines() const
{
    std::vector<std::string> lines;
    for (const std::string& line : AllLogLines()) {
        if (!IsWritingRow(line))
            lines.push_back(line);
    }
    return lines;
}

std::vector<uint8_t> FlashOf(int unit, size_t size)
{
    const std::vector<uint8_t>& flash = EmulatedBoardOf(unit).flash;
    // Rounds up to whole 512-byte blocks: 1300 bytes gives (1300 + 511) / 512 = 3 blocks, 1536
    // bytes.
    return {flash.begin(), flash.begin() + static_cast<long>((size + 511) / 512 * 512)};
}

size_t BusWritesOf(int unit)
{
    size_t writes = 0;
    for (const BusEvent& event : EmulatedBoardOf(unit).bus)
        writes += event.isWrite ? 1 : 0;
    return writes;
}

void PressCtrlC()
{
#ifdef _WIN32
    DeliverConsoleEvent(CTRL_C_EVENT);
#else
    std::raise(SIGINT);
#endif
}
