// One preflight decides for both programs: over every kind of unit, what vornic-info says the updater
// would do is what the updater does, down to the line it stops with.
#include "app/updater.h"
#include "hidsmbus/bridge_lock.h"
#include "info/info_run.h"
#include "tests/test_support.h"
#include "update/failure_lines.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;

struct Bench {
    const char* name;
    const char* board;  // the unit, as VORNIC_EMU_BOARD, _LATCH and _FAULTS give it
    const char* latch;
    const char* faults;
    const char* image;  // DATA.bin: "firmware", "page" (a web page), "empty", or nullptr for none
    bool heldElsewhere = false;
};

std::vector<uint8_t> ImageOf(const std::string& kind)
{
    if (kind == "page")
        return std::vector<uint8_t>(std::begin("<!DOCTYPE html><html><body>Not found</body></html>\n"),
                                    std::end("<!DOCTYPE html><html><body>Not found</body></html>\n") - 1);
    if (kind == "empty")
        return {};
    return MakeImage(1100, 6);
}

// One run of `body` on a fresh unit of the bench, in a folder with its image.
ToolRun RunOn(const Bench& bench, const std::function<int()>& body)
{
    ScratchFolder folder;
    if (bench.image != nullptr)
        folder.Write("DATA.bin", ImageOf(bench.image));
    EmulatedUnitConfig config;
    EXPECT_TRUE(EmulatedUnitConfigFromSettings(bench.board, nullptr, bench.latch, bench.faults, &config));
    StartFreshUnit(config);
    BridgeLock* otherProgram = nullptr;
    if (bench.heldElsewhere) {
        EXPECT_EQ(TakeBridgeLock(EmulatedBridgePath(0), &otherProgram), kBridgeLockTaken);
    }
    ToolRun run = Capture(body, "\n");
    ReleaseBridgeLock(otherProgram);
    return run;
}

TEST(Preflight, VornicInfoSaysWhatTheUpdaterDoesForEveryKindOfUnit)
{
    const Bench benches[] = {
        {"running", nullptr, nullptr, nullptr, "firmware"},
        {"in its bootloader", "bootloader", nullptr, nullptr, "firmware"},
        {"not answering", "absent", nullptr, nullptr, "firmware"},
        {"no image", nullptr, nullptr, nullptr, nullptr},
        {"an empty image", nullptr, nullptr, nullptr, "empty"},
        {"a web page as image", "bootloader", nullptr, nullptr, "page"},
        {"variant 2 without its image", nullptr, "0x8F", nullptr, "firmware"},
        {"latch unreadable", nullptr, nullptr, "latch-unreadable", "firmware"},
        {"configuration refused", nullptr, nullptr, "config-refused", "firmware"},
        {"open refused", nullptr, nullptr, "open-refused", "firmware"},
        {"no permission", nullptr, nullptr, "access-denied", "firmware"},
        {"no bridge", nullptr, nullptr, "no-bridge", "firmware"},
        {"serial-less bridge first", nullptr, nullptr, "no-serial-first", "firmware"},
        {"in use", nullptr, nullptr, nullptr, "firmware", true},
    };
    int stops = 0, updates = 0;
    for (const Bench& bench : benches) {
        SCOPED_TRACE(bench.name);
        const ToolRun info = RunOn(bench, [] { return RunInfo({"--json"}); });
        const Json verdict = Json::parse(info.out)["verdict"];
        const ToolRun update = RunOn(bench, RunUpdater);
        if (verdict["action"] == "stop") {
            ++stops;
            EXPECT_EQ(update.status, -1);
            const std::string line = verdict["line"];
            // The updater's last line on standard error is the verdict's, with its line end.
            const size_t at = update.err.rfind(line);
            ASSERT_NE(at, std::string::npos) << update.err;
            const std::string end = update.err.substr(at + line.size());
            EXPECT_TRUE(end == "\n" || end == "\r\n") << update.err;
            EXPECT_TRUE(BusWrites().empty()) << "a stop writes nothing";
        } else {
            ++updates;
            ASSERT_EQ(verdict["action"], "update");
            EXPECT_EQ(update.status, 0) << update.err;
            const std::string to = verdict["toFirmware"];
            EXPECT_NE(update.out.find("Updating to FW version " + to + "\n"), std::string::npos);
            const std::string from = verdict["fromFirmware"].is_null()
                                         ? std::string("Already in bootloader\r\n")
                                         : "Current FW version " + verdict["fromFirmware"].get<std::string>() + "\n";
            EXPECT_NE(update.out.find(from), std::string::npos) << update.out;
            // One progress line per block the verdict counts.
            size_t progressLines = 0;
            for (size_t at = update.out.find("Progress: "); at != std::string::npos;
                 at = update.out.find("Progress: ", at + 1))
                ++progressLines;
            EXPECT_EQ(progressLines, verdict["blocks"].get<size_t>());
            EXPECT_EQ(EmulatedBoard().exitBootloaderCount, 1);
        }
    }
    EXPECT_EQ(stops, 11);
    EXPECT_EQ(updates, 3);
}

// The line of a step is the same for every cause but where the step has lines of its own.
TEST(Preflight, TheCauseOnlyChoosesAmongTheLinesOfItsStep)
{
    const Cause causes[] = {Cause::NoBridge,       Cause::NoPermission, Cause::InUse,
                            Cause::WrongPart,      Cause::TimedOut,     Cause::NotAcknowledged,
                            Cause::TransferFailed, Cause::IoError,      Cause::Closed};
    for (const UpdateStep step :
         {UpdateStep::Configure, UpdateStep::FindBoard, UpdateStep::ReadLatch, UpdateStep::EnterBootloader,
          UpdateStep::SetBlockIndex, UpdateStep::ISP_Update, UpdateStep::ExitBootloader}) {
        for (const Cause cause : causes)
            EXPECT_STREQ(FailureLine(step, cause), FailureLine(step, Cause::IoError));
    }
    for (const Cause cause : causes) {
        const std::string line = FailureLine(UpdateStep::Open, cause);
        EXPECT_EQ(line, cause == Cause::InUse
                            ? "ERROR: The unit is in use by another program. Wait until it has finished.\r\n"
                            : "ERROR: Could not open device. Make sure unit is powered on and USB cable is "
                              "connected\r\n");
    }
}

}  // namespace
