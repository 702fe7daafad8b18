#pragma once
// What the station's tests share: a folder with both images, units as the emulated bench gives them
// (each switched off and on by the technician a while after its update), and the station run with
// its output captured.
#include "emulator/hidapi_face/hidapi_emulated.h"
#include "tests/test_support.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint8_t kImageMinor = 5;
constexpr size_t kImageSize = 1300;  // 3 blocks, the last one partly filled
// The technician switches each updated unit off and on this long after its update, on its clock.
constexpr int kPowerCycleAfterMs = 3000;

EmulatedUnitConfig Unit(uint8_t minor = 4, uint8_t latch = 0x00, BoardMode mode = BoardMode::Running);

ToolRun RunStationWith(const std::vector<std::string>& arguments, const std::string& input = "");

// A folder with both images: variant 1's and variant 2's differ, so a board given the other's shows.
struct Bench {
    ScratchFolder folder;
    std::vector<uint8_t> image1 = MakeImage(kImageSize, kImageMinor);
    std::vector<uint8_t> image2 = MakeImage(kImageSize + 512, kImageMinor);
    Bench();
    std::string LogPath() const;
    // The log's header and each attempt's result, as a reader counting results reads it; the
    // `writing` record each write leaves before it begins is in AllLogLines.
    std::vector<std::string> LogLines() const;
    std::vector<std::string> AllLogLines() const;
};

// The first blocks of unit `unit`'s flash, as many as an image of `size` bytes fills.
std::vector<uint8_t> FlashOf(int unit, size_t size);

size_t BusWritesOf(int unit);

// Ctrl-C as the system delivers it: a signal on Linux, a console control event on Windows.
void PressCtrlC();
