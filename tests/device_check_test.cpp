// Start-up and device check, end to end: every way the first half of a run can go.
#include "app/updater.h"
#include "hidsmbus/bridge_lock.h"
#include "hidsmbus/hid_smbus.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

namespace {

// kNoImage is the output line that follows a passed check. With no image in the scratch folder,
// the run then stops with kNoImageError, so every passing case ends the same way.
const char* const kNoImage = "INFO: VORNIC VER1 UPDATER\n";  // what follows a good check here: no image file
const char* const kNoImageError = "ERROR: Update file not found.\n";

// setUp turns a default EmulatedUnitConfig into the case's unit. out and err are the whole
// expected streams, compared byte for byte, so the \r\n ending some lines and the \n ending others
// both count.
struct CheckCase {
    const char* name;
    std::function<void(EmulatedUnitConfig&)> setUp;
    std::string out;
    std::string err;
};

// Failed checks print only the banner and the prompt. Passed ones add the version or bootloader
// line and kNoImage before the prompt. Every case, passed or failed, ends with status -1.
TEST(DeviceCheck, EveryOutcomeHasItsExactLinesPauseAndStatus)
{
    ScratchFolder folder;  // holds no image, so a run that passes the check ends at the image step
    const std::string banner = kBanner;
    const std::string prompt = kPrompt;
    const std::vector<CheckCase> cases = {
        {"no bridge", [](EmulatedUnitConfig& c) { c.bridges = 0; }, banner + prompt, kOpenError},
        {"open refused", [](EmulatedUnitConfig& c) { c.openRefused = true; }, banner + prompt, kOpenError},
        {"version report names another part", [](EmulatedUnitConfig& c) { c.partNumber = 0x0D; }, banner + prompt,
         kOpenError},
        {"configuration refused", [](EmulatedUnitConfig& c) { c.configRefused = true; }, banner + prompt,
         "ERROR: Could not configure device.\r\n"},
        {"board absent", [](EmulatedUnitConfig& c) { c.mode = BoardMode::Absent; }, banner + prompt,
         "Cannot connect to the VORNIC. Make sure to connect power cable and USB cable\n"},
        {"version 1.4", [](EmulatedUnitConfig&) {}, banner + "Current FW version 1.4\n" + kNoImage + prompt,
         kNoImageError},
        {"version 1.5", [](EmulatedUnitConfig& c) { c.versionMinor = 5; },
         banner + "Current FW version 1.5\n" + kNoImage + prompt, kNoImageError},
        {"version 200.255",
         [](EmulatedUnitConfig& c) {
             // The largest byte values, printed as plain decimals.
             c.versionMajor = 200;
             c.versionMinor = 255;
         },
         banner + "Current FW version 200.255\n" + kNoImage + prompt, kNoImageError},
        {"in its bootloader", [](EmulatedUnitConfig& c) { c.mode = BoardMode::Bootloader; },
         banner + "Already in bootloader\r\n" + kNoImage + prompt, kNoImageError},
        {"first bridge without serial number", [](EmulatedUnitConfig& c) { c.firstBridgeWithoutSerial = true; },
         banner + "Current FW version 1.4\n" + kNoImage + prompt, kNoImageError},
        {"reads split in one-byte pieces", [](EmulatedUnitConfig& c) { c.readPieceSize = 1; },
         banner + "Current FW version 1.4\n" + kNoImage + prompt, kNoImageError},
        {"unknown and stale reports in between", [](EmulatedUnitConfig& c) { c.strayInReports = true; },
         banner + "Current FW version 1.4\n" + kNoImage + prompt, kNoImageError},
        {"read responses never come", [](EmulatedUnitConfig& c) { c.readResponsesNeverCome = true; }, banner + prompt,
         "Cannot connect to the VORNIC. Make sure to connect power cable and USB cable\n"},
        {"bootloader answers its probe with 2 bytes",
         [](EmulatedUnitConfig& c) {
             // A bootloader probe answered with one byte more than asked for is treated like no
             // answer at all.
             c.mode = BoardMode::Bootloader;
             c.readBytesDelta = 1;
         },
         banner + prompt, "Cannot connect to the VORNIC. Make sure to connect power cable and USB cable\n"},
        {"malformed read responses", [](EmulatedUnitConfig& c) { c.malformedReadCount = true; }, banner + prompt,
         "Cannot connect to the VORNIC. Make sure to connect power cable and USB cable\n"},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        EmulatedUnitConfig config;
        // Each case starts from a default config, so no setting carries over from one case into
        // the next.
        c.setUp(config);
        const ToolRun run = RunTool(config);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.status, -1);
        // Whatever the outcome, the bridge is closed when the run ends and the board has seen only
        // reads.
        EXPECT_FALSE(EmulatedBridgeIsOpen());
        for (const BusEvent& event : EmulatedBoard().bus)
            EXPECT_FALSE(event.isWrite) << "nothing may be written to a board the run did not update";
    }
}

TEST(DeviceCheck, AVersionAnswerOfTheWrongLengthCountsAsNoAnswerAndTheBootloaderIsProbed)
{
    ScratchFolder folder;
    EmulatedUnitConfig threeBytes;
    // One byte more than the two-byte version answer: the run takes it as no answer and goes on to
    // probe the bootloader.
    threeBytes.readBytesDelta = 1;
    const ToolRun run = RunTool(threeBytes);
    EXPECT_EQ(run.err, "Cannot connect to the VORNIC. Make sure to connect power cable and USB cable\n");
    const std::vector<BusEvent>& bus = EmulatedBoard().bus;
    // Exactly two bus events: the version read at 0x78 (register 0x04), not retried, then the
    // probe at 0x50 (register 0x8A), which nobody acknowledges on a running board.
    ASSERT_EQ(bus.size(), 2u);
    EXPECT_EQ(bus[0].address, 0x78);
    EXPECT_EQ(bus[0].bytes, std::vector<uint8_t>{0x04});
    EXPECT_EQ(bus[1].address, 0x50);
    EXPECT_EQ(bus[1].bytes, std::vector<uint8_t>{0x8A});
}

// A second copy of the tool (two double-clicks, a second console) finds the bridge claimed: it sends
// nothing, says so, and leaves the first copy's run alone.
TEST(DeviceCheck, ABridgeHeldByAnotherProgramIsLeftAlone)
{
    ScratchFolder folder;
    StartFreshUnit({});
    BridgeLock* otherProgram = nullptr;
    // The lock is taken on bridge 0's path, as another program would hold it, before the run
    // starts.
    ASSERT_EQ(TakeBridgeLock(EmulatedBridgePath(0), &otherProgram), kBridgeLockTaken);
    const ToolRun run = Capture(RunUpdater);
    EXPECT_EQ(run.out, std::string(kBanner) + kPrompt);
    EXPECT_EQ(run.err, "ERROR: The unit is in use by another program. Wait until it has finished.\r\n");
    EXPECT_EQ(run.status, -1);
    EXPECT_TRUE(EmulatedHostReports().empty()) << "not even the chip's version is asked for";

    ReleaseBridgeLock(otherProgram);
    const ToolRun after = Capture(RunUpdater);
    // Once the lock is released, the same run gets past the check and stops at the image step.
    EXPECT_EQ(after.err, kNoImageError) << "the claim is given back when its holder lets go";
}

// The claim lasts from open to close: a second open of the same bridge is refused with a status of
// its own, and the bridge can be opened again once closed.
TEST(DeviceCheck, TheClaimLastsFromOpenToClose)
{
    StartFreshUnit({});
    HidSmbusDevice first = nullptr, second = nullptr;
    // Opens the bridge at index 0 by vendor and product ID.
    ASSERT_EQ(HidSmbus_Open(&first, 0, 0x10C4, 0x1A22), HID_SMBUS_SUCCESS);
    const size_t sent = EmulatedHostReports().size();
    EXPECT_EQ(HidSmbus_Open(&second, 0, 0x10C4, 0x1A22), HID_SMBUS_DEVICE_ALREADY_OPENED);
    EXPECT_EQ(second, nullptr);
    // The refused open sends nothing to the chip: the count of host reports is unchanged.
    EXPECT_EQ(EmulatedHostReports().size(), sent);
    HidSmbus_Close(first);
    // After Close the claim is gone and the same bridge opens again.
    EXPECT_EQ(HidSmbus_Open(&second, 0, 0x10C4, 0x1A22), HID_SMBUS_SUCCESS);
    HidSmbus_Close(second);
}

}  // namespace
