// Whole update runs against the emulated unit: the successful road, the pacing the board sees,
// the progress line, and every way the second half of a run can fail.
#include "app/updater.h"
#include "clock/virtual_clock.h"
#include "console/run_environment.h"
#include "tests/test_support.h"
#include "update/image_transfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <numeric>

namespace {

// What standard output shows between the warning line and the success line.
std::string ProgressPart(const std::string& out)
{
    // Returns the text between the end of the first warning line and the first success line. If
    // either is missing, it returns a marker that no ProgressLines output equals, so the
    // comparison fails.
    const size_t start = out.find(kWarning);
    const size_t end = out.find("Updated succesfully");
    if (start == std::string::npos || end == std::string::npos)
        return "<no progress part>";
    return out.substr(start + kWarning.size(), end - start - kWarning.size());
}

// Parses the number after each "Progress: ". The step of 10 is that prefix's length, so the next
// search starts past it. If sscanf fails, the previous figure is pushed again.
std::vector<unsigned> FiguresFromLines(const std::string& lines)
{
    std::vector<unsigned> figures;
    unsigned figure = 0;
    for (size_t at = 0; (at = lines.find("Progress: ", at)) != std::string::npos; at += 10) {
        std::sscanf(lines.c_str() + at, "Progress: %u", &figure);
        figures.push_back(figure);
    }
    return figures;
}

// A board slow to answer its reads, or a bootloader that starts late, ends exactly as a prompt one.
TEST(UpdateRun, ASlowBoardEndsExactlyAsAPromptOne)
{
    // For each mode, the prompt board's run is recorded first. It is then rerun with each read
    // stretch and a bootloader starting 900 ms late, and output, errors and flash must match.
    ScratchFolder folder;
    const std::vector<uint8_t> image = MakeImage(size_t{3} * 512, 6);
    folder.Write("DATA.bin", image);
    for (BoardMode mode : {BoardMode::Running, BoardMode::Bootloader}) {
        EmulatedUnitConfig prompt;
        prompt.mode = mode;
        const ToolRun expected = RunTool(prompt);
        ASSERT_EQ(expected.status, 0);
        for (int stretchMs : {3, 11}) {
            SCOPED_TRACE("answers held " + std::to_string(stretchMs) + " ms, board " +
                         (mode == BoardMode::Running ? "running" : "in its bootloader"));
            EmulatedUnitConfig slow = prompt;
            slow.readStretchMs = stretchMs;
            slow.bootloaderStartMs = 900;
            const ToolRun run = RunTool(slow);
            EXPECT_EQ(run.out, expected.out);
            EXPECT_EQ(run.err, expected.err);
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(FlashOverImage(image.size()), PaddedToBlocks(image));
            // No request may reach the chip while it is busy, so the tool's waiting must cover the
            // held answers.
            EXPECT_EQ(EmulatedRequestsMetBusyChip(), 0);
        }
    }
}

// Latch 0x8F selects DATA1.bin and variant 2, and 0x8E selects DATA.bin and variant 1; the folder
// holds only the chosen file. With current version 1.4, image byte 5 gives 1.5. The 1124 bytes
// span three blocks, so the figures are round(100*k/3) for k = 0, 1, 2: 0, 33 and 67.
TEST(UpdateRun, TheSuccessfulRoadForBothVariants)
{
    struct Case {
        uint8_t latch;
        const char* file;
        const char* infoLine;
    };
    for (const Case& c : {Case{0x8F, "DATA1.bin", "INFO: VORNIC VER2 UPDATER\n"},
                          Case{0x8E, "DATA.bin", "INFO: VORNIC VER1 UPDATER\n"}}) {
        SCOPED_TRACE(c.file);
        ScratchFolder folder;
        const std::vector<uint8_t> image = MakeImage(1024 + 100, 5);
        folder.Write(c.file, image);
        EmulatedUnitConfig config;
        config.latch = c.latch;
        const ToolRun run = RunTool(config);
        EXPECT_EQ(run.out, std::string(kBanner) + "Current FW version 1.4\n" + c.infoLine +
                               "Updating to FW version 1.5\n" + kWarning + ProgressLines({0, 33, 67}) +
                               "Updated succesfully to FW version 1.5\n\n" + kReboot + kPrompt);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(FlashOverImage(image.size()), PaddedToBlocks(image));
        // Exactly one exit from the bootloader, and the bridge is closed when the run ends.
        EXPECT_EQ(EmulatedBoard().exitBootloaderCount, 1);
        EXPECT_FALSE(EmulatedBridgeIsOpen());
    }
}

TEST(UpdateRun, LatchValuesOtherThan0x8FChooseVariant1)
{
    ScratchFolder folder;
    folder.Write("DATA.bin", MakeImage(10, 7));
    // Only 0x8F picks variant 2; every other latch here, 0x00 and 0xFF included, reads DATA.bin.
    for (const uint8_t latch : {uint8_t{0x8E}, uint8_t{0x0F}, uint8_t{0xFF}, uint8_t{0x00}}) {
        EmulatedUnitConfig config;
        config.latch = latch;
        const ToolRun run = RunTool(config);
        EXPECT_NE(run.out.find("INFO: VORNIC VER1 UPDATER\n"), std::string::npos) << int(latch);
        EXPECT_EQ(run.status, 0);
    }
}

// Version byte 0xC8 must print as 200, unsigned. The bytes copied at offset 1 are ones that
// text-mode handling or string functions treat specially, and the flash must still hold each of
// them.
TEST(UpdateRun, VersionByteIsShownUnsignedAndEveryByteReachesTheFlashUnchanged)
{
    ScratchFolder folder;
    std::vector<uint8_t> image = MakeImage(600, 0xC8);
    const uint8_t special[] = {0x0D, 0x0A, 0x1A, 0x0A, 0x0D, 0x00, 0xFF, 0x1A};
    std::copy(std::begin(special), std::end(special), image.begin() + 1);
    folder.Write("DATA.bin", image);
    const ToolRun run = RunTool({});
    EXPECT_NE(run.out.find("Updating to FW version 1.200\n"), std::string::npos);
    EXPECT_NE(run.out.find("Updated succesfully to FW version 1.200\n\n"), std::string::npos);
    EXPECT_EQ(FlashOverImage(image.size()), PaddedToBlocks(image));
}

// The board already runs its bootloader, yet the first bus write is still the enter command, 0x0F
// 0x40 at address 0x78. One block gives the single figure 0, and 512 bytes need no padding.
TEST(UpdateRun, ABoardAlreadyInItsBootloaderStillGetsEnterBootloaderFirst)
{
    ScratchFolder folder;
    const std::vector<uint8_t> image = MakeImage(512, 7);
    folder.Write("DATA.bin", image);
    EmulatedUnitConfig config;
    config.mode = BoardMode::Bootloader;
    const ToolRun run = RunTool(config);
    EXPECT_EQ(run.out, std::string(kBanner) + "Already in bootloader\r\n" + "INFO: VORNIC VER1 UPDATER\n" +
                           "Updating to FW version 1.7\n" + kWarning + ProgressLines({0}) +
                           "Updated succesfully to FW version 1.7\n\n" + kReboot + kPrompt);
    EXPECT_EQ(run.status, 0);
    const std::vector<BusEvent> writes = BusWrites();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes[0].address, 0x78);
    EXPECT_EQ(writes[0].bytes, (std::vector<uint8_t>{0x0F, 0x40}));
    EXPECT_EQ(FlashOverImage(image.size()), image);
}

// An image 3 bytes short of 5 blocks still fills 5 blocks. Each block takes one SetBlockIndex
// write (0x01, block number) and 32 data writes of 18 bytes beginning 0x41 0x10, which is 33
// writes. With enter and exit that makes 1 + 5*33 + 1 = 167 writes.
TEST(UpdateRun, TheBoardSeesTheCommandsInOrderWithTheirQuietTimes)
{
    ScratchFolder folder;
    const size_t blocks = 5;
    folder.Write("DATA.bin", MakeImage(blocks * 512 - 3));
    ASSERT_EQ(RunTool({}).status, 0);

    const std::vector<BusEvent> writes = BusWrites();
    ASSERT_EQ(writes.size(), 1 + blocks * 33 + 1);
    EXPECT_EQ(writes.front().bytes, (std::vector<uint8_t>{0x0F, 0x40}));
    EXPECT_EQ(writes.back().bytes, (std::vector<uint8_t>{0x02, 0x00}));
    EXPECT_EQ(writes.back().address, 0x50);
    // After the enter command, at least a second passes before the next write.
    EXPECT_GE(writes[1].timeMs - writes[0].timeMs, 1000u);
    size_t block = 0;
    for (size_t i = 1; i + 1 < writes.size(); ++i) {
        const BusEvent& w = writes[i];
        EXPECT_EQ(w.address, 0x50);
        EXPECT_GE(w.timeMs - writes[i - 1].timeMs, 5u);
        // (i-1) % 33 == 0 marks each block's first write, at i = 1, 34, 67 and so on. The gap
        // before it is at least 5 ms plus 1000 ms for block 0, or plus 50 ms for later blocks.
        if ((i - 1) % 33 == 0) {
            ASSERT_EQ(w.bytes, (std::vector<uint8_t>{0x01, static_cast<uint8_t>(block)}));
            EXPECT_GE(w.timeMs - writes[i - 1].timeMs, (block == 0 ? 1000u : 50u) + 5u);
            ++block;
        } else {
            ASSERT_EQ(w.bytes.size(), 18u);
            EXPECT_EQ(w.bytes[0], 0x41);
            EXPECT_EQ(w.bytes[1], 0x10);
        }
    }
    EXPECT_EQ(block, blocks);
    // The waits, in full: the pauses of the transfer and 5 ms after each of the 1 + 165 + 1 writes.
    const std::vector<uint32_t>& waits = VirtualClockWaits();
    // Checks one 1000 ms wait, 5 waits of 50 ms and 167 of 5 ms: 173 waits in all.
    EXPECT_EQ(std::count(waits.begin(), waits.end(), 1000u), 1);
    EXPECT_EQ(std::count(waits.begin(), waits.end(), 50u), static_cast<long>(blocks));
    EXPECT_EQ(std::count(waits.begin(), waits.end(), 5u), static_cast<long>(1 + blocks * 33 + 1));
    EXPECT_EQ(waits.size(), 1 + blocks + 1 + blocks * 33 + 1);
    // The figure vornic-info quotes for a run: these waits, summed.
    EXPECT_EQ(UpdatePausesMs(blocks), std::accumulate(waits.begin(), waits.end(), uint64_t{0}));
    // For 255 blocks: 1000 + 255*50 + (1 + 255*33 + 1)*5 = 1000 + 12750 + 42085 = 55835.
    EXPECT_EQ(UpdatePausesMs(255), 55835u);
}

TEST(UpdateRun, ProgressFiguresRoundHalvesUpForEveryImageSize)
{
    ScratchFolder folder;
    const std::vector<std::pair<size_t, std::vector<unsigned>>> cases = {
        {1, {0}}, {2, {0, 50}}, {3, {0, 33, 67}}, {8, {0, 13, 25, 38, 50, 63, 75, 88}}};
    for (const auto& [blocks, figures] : cases) {
        SCOPED_TRACE(blocks);
        folder.Write("DATA.bin", MakeImage(blocks * 512));
        const ToolRun run = RunTool({});
        EXPECT_EQ(ProgressPart(run.out), ProgressLines(figures));
    }
    const std::vector<std::pair<size_t, unsigned>> lastFigures = {{199, 99}, {200, 100}, {255, 100}};
    for (const auto& [blocks, last] : lastFigures) {
        SCOPED_TRACE(blocks);
        folder.Write("DATA.bin", MakeImage(blocks * 512 - 1));
        const ToolRun run = RunTool({});
        const std::vector<unsigned> figures = FiguresFromLines(ProgressPart(run.out));
        ASSERT_EQ(figures.size(), blocks);
        EXPECT_EQ(figures.front(), 0u);
        EXPECT_EQ(figures.back(), last);
        EXPECT_TRUE(std::is_sorted(figures.begin(), figures.end()));
        EXPECT_EQ(ProgressPart(run.out), ProgressLines(figures));  // every line well formed
    }
}

// setUp runs after a 1024-byte DATA.bin is in place and may change the config or the folder.
// imageWritten says whether the flash ends up holding that image.
struct FailureCase {
    const char* name;
    std::function<void(EmulatedUnitConfig&, ScratchFolder&)> setUp;
    std::string outAfterBanner;  // standard output after the banner and the version line
    std::string err;
    bool imageWritten;
};

TEST(UpdateRun, EveryFailureEndsWithItsLinesAndMinusOneAndNeverWithSuccess)
{
    const std::string v1 = "INFO: VORNIC VER1 UPDATER\n";
    const std::string updating = "Updating to FW version 1.5\n" + kWarning;
    const std::string prompt = kPrompt;
    // Runs that stop before the warning line end with the pause prompt, while those failing after
    // it do not. Write 1 + 33 + 20 passes the enter command and block 0, so the cable goes during
    // block 1, before its figure prints.
    const std::vector<FailureCase> cases = {
        {"only DATA.bin for variant 2", [](EmulatedUnitConfig& c, ScratchFolder&) { c.latch = 0x8F; },
         "INFO: VORNIC VER2 UPDATER\n" + prompt, "ERROR: Update file not found.\n", false},
        {"EnterBootloader refused", [](EmulatedUnitConfig& c, ScratchFolder&) { c.refuseCommand = 0x0F; }, v1 + prompt,
         "ERROR: Could not enter the bootload mode.\r\n", false},
        {"SetBlockIndex refused", [](EmulatedUnitConfig& c, ScratchFolder&) { c.refuseCommand = 0x01; }, v1 + updating,
         "ERROR: Could not perform SetBlockIndex.\r\nERROR: Could not ISP_Update.\r\n"
         "ERROR: Could not exit the bootloader mode.\r\n",
         false},
        {"cable pulled in block 2", [](EmulatedUnitConfig& c, ScratchFolder&) { c.pullCableAtWrite = 1 + 33 + 20; },
         v1 + updating + ProgressLines({0}),
         "ERROR: Could not ISP_Update.\r\nERROR: Could not exit the bootloader mode.\r\n", false},
        {"ExitBootloader refused", [](EmulatedUnitConfig& c, ScratchFolder&) { c.refuseCommand = 0x02; },
         v1 + updating + ProgressLines({0, 50}), "ERROR: Could not exit the bootloader mode.\r\n", true},
        {"latch unreadable", [](EmulatedUnitConfig& c, ScratchFolder&) { c.latchUnreadable = true; }, prompt,
         "ERROR: Could not read the board variant from the bridge.\r\n", false},
        {"empty image", [](EmulatedUnitConfig&, ScratchFolder& f) { f.Write("DATA.bin", {}); }, v1 + prompt,
         "ERROR: Update file is empty.\r\n", false},
        {"image of 256 blocks",
         [](EmulatedUnitConfig&, ScratchFolder& f) { f.Write("DATA.bin", MakeImage(size_t{255} * 512 + 1)); },
         v1 + prompt, "ERROR: Update file is larger than 130560 bytes (255 blocks of 512 bytes).\r\n", false},
        {"Intel HEX text saved as the image",
         [](EmulatedUnitConfig&, ScratchFolder& f) {
             // Intel HEX text, as the case name says; the tool must refuse it before touching the
             // board.
             const std::string hex = ":100000000C9434000C9446000C9446000C9446006A\r\n:00000001FF\r\n";
             f.Write("DATA.bin", std::vector<uint8_t>(hex.begin(), hex.end()));
         },
         v1 + prompt, "ERROR: Update file is not a firmware image.\r\n", false},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::vector<uint8_t> image = MakeImage(1024);
        folder.Write("DATA.bin", image);
        EmulatedUnitConfig config;
        c.setUp(config, folder);
        const ToolRun run = RunTool(config);
        EXPECT_EQ(run.out, std::string(kBanner) + "Current FW version 1.4\n" + c.outAfterBanner);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.status, -1);
        EXPECT_FALSE(EmulatedBridgeIsOpen());
        // Even the case with a refused exit counts no exits, so a refused command is not counted.
        EXPECT_EQ(EmulatedBoard().exitBootloaderCount, 0);
        // Only when just the exit is refused does the whole image reach the flash; 1024 bytes is
        // two whole blocks, so no padding is involved.
        EXPECT_EQ(FlashOverImage(image.size()) == image, c.imageWritten);
    }
}

// The image is read once, before the board is touched: what happens to the file afterwards does not
// change what is written or announced.
TEST(UpdateRun, TheImageWrittenIsTheOneReadBeforeTheBoardWasTouched)
{
    struct Case {
        const char* name;
        std::function<void(ScratchFolder&)> change;
    };
    const std::vector<Case> cases = {
        {"removed", [](ScratchFolder& f) { f.Remove("DATA.bin"); }},
        {"cut short", [](ScratchFolder& f) { f.Write("DATA.bin", MakeImage(3, 9)); }},
        {"replaced by another version", [](ScratchFolder& f) { f.Write("DATA.bin", MakeImage(2048, 9)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::vector<uint8_t> image = MakeImage(1024, 5);
        folder.Write("DATA.bin", image);
        StartFreshUnit({});
        // Fires on writes to 0x78, the enter command, so the file changes after the tool has read
        // it but before any block is sent. Output and flash must still match the original 1024
        // bytes.
        EmulatedUnitOnBusWrite([&](const BusEvent& e) {
            if (e.address == 0x78)
                c.change(folder);
        });
        const ToolRun run = Capture(RunUpdater);
        EXPECT_EQ(run.out, std::string(kBanner) + "Current FW version 1.4\nINFO: VORNIC VER1 UPDATER\n" +
                               "Updating to FW version 1.5\n" + kWarning + ProgressLines({0, 50}) +
                               "Updated succesfully to FW version 1.5\n\n" + kReboot + kPrompt);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(FlashOverImage(image.size()), image);
    }
}

#ifndef _WIN32
TEST(UpdateRun, AnImageThatCannotBeReadWholeEndsTheRunBeforeTheBoardIsTouched)
{
    const char* const claimsMore = "/sys/devices/system/cpu/online";  // claims 4096 bytes, gives a few
    if (!std::filesystem::exists(claimsMore))
        GTEST_SKIP() << claimsMore << " is not here";
    ScratchFolder folder;
    // A link named DATA1.bin and latch 0x8F make the variant-2 run read this file. The run ends
    // with no bus write and the bridge closed.
    std::filesystem::create_symlink(claimsMore, std::filesystem::path(folder.Path()) / "DATA1.bin");
    EmulatedUnitConfig config;
    config.latch = 0x8F;
    const ToolRun run = RunTool(config);
    EXPECT_EQ(run.out, std::string(kBanner) + "Current FW version 1.4\nINFO: VORNIC VER2 UPDATER\n" + kPrompt);
    EXPECT_EQ(run.err, "ERROR: Could not read update file.\r\n");
    EXPECT_EQ(run.status, -1);
    EXPECT_TRUE(BusWrites().empty());
    EXPECT_FALSE(EmulatedBridgeIsOpen());
}
#endif

// A console window that closes with the run would take the lines of the endings without a pause
// with it; there, and only there, those endings wait for a key too.
TEST(UpdateRun, EndingsWithoutAPauseWaitOnlyInAConsoleWindowOfTheirOwn)
{
    // One process on the console stands for a window opened for this run alone, and two for a
    // prompt that stays open. Only the former gets kPrompt after these endings.
    ConsoleFacts doubleClicked;
    doubleClicked.outputIsConsole = true;
    doubleClicked.consoleProcesses = 1;
    ConsoleFacts commandPrompt = doubleClicked;
    commandPrompt.consoleProcesses = 2;
    const std::string start = std::string(kBanner) + "Current FW version 1.4\nINFO: VORNIC VER1 UPDATER\n" +
                              "Updating to FW version 1.5\n" + kWarning;
    struct Case {
        const char* name;
        int refuse;
        std::string out;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"transfer failed", 0x41, start,
         "ERROR: Could not ISP_Update.\r\nERROR: Could not exit the bootloader mode.\r\n"},
        {"ExitBootloader refused", 0x02, start + ProgressLines({0, 50}),
         "ERROR: Could not exit the bootloader mode.\r\n"},
    };
    ScratchFolder folder;
    folder.Write("DATA.bin", MakeImage(1024));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmulatedUnitConfig config;
        config.refuseCommand = c.refuse;
        for (const auto& [console, prompt] : {std::pair{commandPrompt, ""}, std::pair{doubleClicked, kPrompt}}) {
            SetRunConsole(console);
            const ToolRun run = RunTool(config);
            EXPECT_EQ(run.out, c.out + prompt);
            EXPECT_EQ(run.err, c.err);
            EXPECT_EQ(run.status, -1);
            EXPECT_FALSE(EmulatedBridgeIsOpen());
        }
        // Resets the console facts so later runs see the defaults.
        SetRunConsole({});
    }
}

TEST(UpdateRun, RefusedImagesAndAnUnreadableLatchSendNothingToTheBoard)
{
    // Zero bytes, one byte over 255 blocks (130561) and 256 whole blocks are all refused before
    // any bus write.
    for (const size_t size : {size_t{0}, size_t{255} * 512 + 1, size_t{256} * 512}) {
        ScratchFolder folder;
        folder.Write("DATA.bin", MakeImage(size));
        RunTool({});
        EXPECT_TRUE(BusWrites().empty()) << size;
    }
    ScratchFolder folder;
    const std::string hex = ":100000000C9434000C9446000C9446000C9446006A\r\n:00000001FF\r\n";
    folder.Write("DATA.bin", std::vector<uint8_t>(hex.begin(), hex.end()));
    RunTool({});
    EXPECT_TRUE(BusWrites().empty()) << "Intel HEX text";

    // Both files exist, so the unreadable latch is the only reason to stop.
    folder.Write("DATA.bin", MakeImage(512));
    folder.Write("DATA1.bin", MakeImage(512));
    EmulatedUnitConfig unreadable;
    unreadable.latchUnreadable = true;
    RunTool(unreadable);
    EXPECT_TRUE(BusWrites().empty());
}

}  // namespace
