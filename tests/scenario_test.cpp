// The whole-run scenarios that the test machine replays through real stacks, checked here first
// against the in-process emulated unit: the table and the model agree byte for byte.
#include "app/updater.h"
#include "clock/virtual_clock.h"
#include "hidsmbus/bridge_lock.h"
#include "info/info_run.h"
#include "tests/scenario_check.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

namespace {

EmulatedUnitConfig ConfigOf(const UnitSettings& unit)
{
    EmulatedUnitConfig config;
    // EXPECT_TRUE rather than ASSERT_TRUE, because gtest's ASSERT_* macros can only be used in
    // functions returning void. Empty setting strings are passed as nullptr; a bad setting still
    // returns the default-constructed config after the failure is recorded.
    EXPECT_TRUE(EmulatedUnitConfigFromSettings(unit.board.empty() ? nullptr : unit.board.c_str(),
                                               unit.version.empty() ? nullptr : unit.version.c_str(),
                                               unit.latch.empty() ? nullptr : unit.latch.c_str(),
                                               unit.faults.empty() ? nullptr : unit.faults.c_str(), &config));
    return config;
}

// vornic-info's rows: the run on fresh units, and no write to any board.
void RunInfoScenario(const RunScenario& scenario)
{
    // Resets the virtual clock before the units, so the info run's timing starts from zero, as
    // each updater run does after StartFreshUnit.
    VirtualClockReset();
    if (scenario.twoUnits)
        EmulatedUnitsReset({ConfigOf(ScenarioUnit(scenario)), ConfigOf(scenario.secondUnit)});
    else
        EmulatedUnitReset(ConfigOf(ScenarioUnit(scenario)));
    const std::vector<std::string> arguments = ArgumentWords(scenario.infoArguments);
    const ToolRun run = Capture([&arguments] { return RunInfo(arguments); });
    // Only the low byte of the status is compared, so a tool that returns -1 matches a table row
    // of 255, as in AMismatchNamesTheFirstDifference.
    EXPECT_EQ(ScenarioMismatch(scenario, run.out, run.err, run.status & 0xFF, &EmulatedBoard().flash), "");
    EXPECT_FALSE(EmulatedBridgeIsOpen());
    // Checks every bus event of each unit the scenario set up (one or two): an info run may read
    // but must never write.
    for (int unit = 0; unit < (scenario.twoUnits ? 2 : 1); ++unit) {
        for (const BusEvent& event : EmulatedBoardOf(unit).bus)
            EXPECT_FALSE(event.isWrite) << "unit " << unit << " received a write";
    }
}

TEST(RunScenarios, EachEndsAsItsTableRowSays)
{
    // SCOPED_TRACE puts the scenario's name on every failure below. Each scenario gets a fresh
    // ScratchFolder, holding its image file only when the row names one.
    for (const RunScenario& scenario : RunScenarios()) {
        SCOPED_TRACE(scenario.name);
        ScratchFolder folder;
        if (!scenario.imageName.empty())
            folder.Write(scenario.imageName, ScenarioImage(scenario));
        // Info rows get their own checks and skip all the updater checks below.
        if (IsInfoScenario(scenario)) {
            RunInfoScenario(scenario);
            continue;
        }
        EmulatedUnitConfig config;
        // Here ASSERT_TRUE stops the whole test on a row whose settings don't parse, since no run
        // of it could be checked.
        ASSERT_TRUE(EmulatedUnitConfigFromSettings(scenario.board.empty() ? nullptr : scenario.board.c_str(),
                                                   scenario.version.empty() ? nullptr : scenario.version.c_str(),
                                                   scenario.latch.empty() ? nullptr : scenario.latch.c_str(),
                                                   scenario.faults.empty() ? nullptr : scenario.faults.c_str(),
                                                   &config));
        StartFreshUnit(config);
        const std::vector<std::string> arguments = ArgumentWords(scenario.arguments);
        const ToolRun run = Capture([&arguments] { return RunUpdaterProgram(arguments); });
        EXPECT_EQ(ScenarioMismatch(scenario, run.out, run.err, run.status & 0xFF, &EmulatedBoard().flash), "");
        EXPECT_FALSE(EmulatedBridgeIsOpen());
        // The emulated unit counts requests that arrived while the previous transfer still held
        // the chip; any count above zero fails the row.
        EXPECT_EQ(EmulatedRequestsMetBusyChip(), 0) << "every transfer is over before the tool's next request";
        // A row that expects no flash written must also show no bus write at all, not even the
        // bootloader entry.
        if (scenario.flashWritten == 0) {
            EXPECT_TRUE(BusWrites().empty()) << "a run that writes no flash sends the board no write at all";
        }
        if (!scenario.arguments.empty()) {
            EXPECT_TRUE(EmulatedHostReports().empty()) << "nothing reaches the bridge";
        }
        // Only the time and bytes of each bus write go to the pacing check. Slack is 0 because the
        // virtual clock has no USB frame jitter.
        std::vector<TimedWrite> writes;
        for (const BusEvent& event : BusWrites())
            writes.push_back({event.timeUs, event.bytes});
        EXPECT_EQ(PacingMismatch(PacingOf(writes), 0), "");
        if (scenario.secondCopy) {
            // The first copy holds the claim from its open to its close; a second one meets it there.
            const size_t sent = EmulatedHostReports().size();
            // The lock on bridge 0's path is taken before the second run and released only after
            // it, so the second copy always finds the bridge claimed. It must then print the row's
            // second* streams and status and add no host report.
            BridgeLock* firstCopy = nullptr;
            ASSERT_EQ(TakeBridgeLock(EmulatedBridgePath(0), &firstCopy), kBridgeLockTaken);
            const ToolRun second = Capture(RunUpdater);
            ReleaseBridgeLock(firstCopy);
            EXPECT_EQ(second.out, scenario.secondOut);
            EXPECT_EQ(second.err, scenario.secondErr);
            EXPECT_EQ(second.status & 0xFF, scenario.secondStatus);
            EXPECT_EQ(EmulatedHostReports().size(), sent) << "the second copy sends nothing";
        }
        if (ScenarioBridges(scenario) == 2) {
            // With two bridges, the first has no serial number, so index 1 must be the one opened.
            EXPECT_EQ(EmulatedOpenedBridge(), 1) << "the bridge with a serial number is the one opened";
        }
    }
}

TEST(RunScenarios, ThePacingCheckFindsEachPauseCutShort)
{
    // The byte vectors stand for the writes PacingOf tells apart: enter, a SetBlockIndex for
    // blocks 0 and 1, a data chunk, and exit.
    const std::vector<uint8_t> enter = {0x0F, 0x40}, index0 = {0x01, 0x00}, index1 = {0x01, 0x01}, chunk = {0x41, 0x10},
                               exit = {0x02, 0x00};
    // Turns milliseconds into the microseconds TimedWrite holds, e.g. 999.5 becomes 999500.
    const auto ms = [](double value) { return static_cast<uint64_t>(value * 1000); };
    // Each gap is at its minimum or just above it. Enter to index0 is 1005 ms (at least 1000), the
    // last chunk of block 0 to index1 is 1070 - 1015 = 55 ms (at least 55), and neighbouring
    // writes are 5 ms apart (at least 5). PacingText reports the smallest gap seen of each kind.
    const std::vector<TimedWrite> good = {{0, enter},         {ms(1005), index0}, {ms(1010), chunk}, {ms(1015), chunk},
                                          {ms(1070), index1}, {ms(1075), chunk},  {ms(1080), exit}};
    EXPECT_EQ(PacingMismatch(PacingOf(good), 0), "");
    EXPECT_EQ(PacingText(PacingOf(good)),
              "EnterBootloader to the first SetBlockIndex 1005.000 ms, a block's last "
              "chunk to the next SetBlockIndex 55.000 ms, between two writes 5.000 ms");
    const struct {
        size_t write;
        double atMs;
        const char* problem;
    } cuts[] = {
        {1, 999.5, "the board saw 999.500 ms from EnterBootloader to the first SetBlockIndex, less than 1000 ms"},
        {4, 1069, "the board saw 54.000 ms from a block's last chunk to the next SetBlockIndex, less than 55 ms"},
        {3, 1014, "the board saw 4.000 ms between two writes, less than 5 ms"},
    };
    // Each cut moves one write to break exactly one minimum. Moving write 3 to 1014 leaves 4 ms
    // after the chunk at 1010, while its gap to index1 grows to 56 ms. With 1000 us of slack every
    // cut passes again: 999.5 >= 999, 54 >= 54, 4 >= 4.
    for (const auto& cut : cuts) {
        std::vector<TimedWrite> writes = good;
        writes[cut.write].timeUs = ms(cut.atMs);
        EXPECT_EQ(PacingMismatch(PacingOf(writes), 0), cut.problem);
        EXPECT_EQ(PacingMismatch(PacingOf(writes), 1000), "") << "within the slack";
    }
}

TEST(RunScenarios, TheJsonCheckNamesTheFirstFieldThatDiffers)
{
    // In a pointer, "serial=0000E101" picks the array element with that serial. "<string>",
    // "<number>" and "<any>" match by type only.
    const std::string out = R"({"status": 0, "bridges": [{"serial": "0000E101", "path": "/dev/hidraw1",
                                "timing": {"notBusyAfterUs": 2900, "reportDescriptorLength": null}}]})";
    const struct {
        JsonField field;
        bool windows;
        std::string problem;
    } cases[] = {
        {{"/status", "0"}, false, ""},
        {{"/bridges/serial=0000E101/path", "<string>"}, false, ""},
        {{"/bridges/0/timing/notBusyAfterUs", "<number>"}, false, ""},
        {{"/bridges/0/timing/reportDescriptorLength", "167", "null"}, true, ""},
        {{"/bridges/0/timing/reportDescriptorLength", "167", "null"},
         false,
         "the JSON's /bridges/0/timing/reportDescriptorLength is null, expected 167"},
        {{"/bridges/0/serial", "<number>"}, false, "the JSON's /bridges/0/serial is \"0000E101\", expected <number>"},
        {{"/bridges/serial=0000E100/path", "<string>"}, false, "the JSON has no /bridges/serial=0000E100/path"},
        {{"/bridges/1", "<any>"}, false, "the JSON has no /bridges/1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonMismatch({c.field}, out, c.windows), c.problem) << c.field.pointer;
    // Output that doesn't parse as JSON is named with its text, so the check doesn't go on to the
    // fields.
    EXPECT_EQ(JsonMismatch({}, "Bridge 1", false), "standard output is no JSON document: \"Bridge 1\"");
}

// The test machine times the board's writes by the kernel's USB monitor.
TEST(RunScenarios, TheUsbMonitorsLogGivesTheWritesAndWhatMetABusyChip)
{
    const std::string log =
        "ffff8880041e4a80 1000000 S Io:1:002:2 -115:1 64 = 1478020f 40000000 00000000 00000000\n"
        "ffff8880041e4a80 1000900 C Io:1:002:2 0:1 64 >\n"
        "ffff888004187e40 1001000 S Ii:1:002:1 -115:1 64 <\n"  // an IN request: not ours
        "ffff8880041e4a80 1002000 S Io:1:002:2 -115:1 64 = 14501241 10050607 08090a0b 0c0d0e0f\n"
        "ffff8880041e4a80 1002100 C Io:1:002:2 0:1 64 >\n"  // 1.2 ms after the first
        "ffff8880041e4a80 1003000 S Io:1:002:2 -115:1 64 = 15010000 00000000\n"
        "ffff8880041e4a80 1003050 C Io:1:002:2 0:1 64 >\n"  // a status request: never held
        "ffff8880041e4a80 1009000 S Io:1:002:2 -115:1 64 = 14500201 00000000\n"
        "ffff8880041e4a80 1009000 E Io:1:002:2 -19\n";  // the device had gone
    // Only out submissions that completed become reports: the IN request is skipped, and so is the
    // last write, which ended in an error. Each report is stamped with its completion time, e.g.
    // 1000900 for the first.
    const std::vector<MonitoredReport> reports = OutReportsFromUsbmon(log);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].timeUs, 1000900u);
    // WritesOf drops the status request, leaving the two data writes.
    const std::vector<TimedWrite> writes = WritesOf(reports);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].bytes, (std::vector<uint8_t>{0x0F, 0x40}));
    EXPECT_EQ(writes[1].timeUs, 1002100u);
    EXPECT_EQ(writes[1].bytes.size(), 13u) << "the monitor shows 16 bytes here; the chunk's 18 are cut short";
    EXPECT_EQ(writes[1].bytes[0], 0x41);
    // EnterBootloader (2 bytes) keeps the bus for 29 bit times, 580 us: the chunk 1200 us after it
    // finds the chip free, and would not behind a board that held each write 1 ms longer.
    EXPECT_EQ(RequestsMetBusyChip(reports, 0), 0);
    EXPECT_EQ(RequestsMetBusyChip(reports, 0, 1000), 1) << "a board that holds each write 1 ms more";
    // A slack equal to the extra hold cancels it, so the count returns to zero.
    EXPECT_EQ(RequestsMetBusyChip(reports, 1000, 1000), 0) << "within the slack";
}

TEST(RunScenarios, AMismatchNamesTheFirstDifference)
{
    const RunScenario& scenario = *FindRunScenario("board-absent");
    std::string out = scenario.out;
    out[3] = 'X';
    EXPECT_EQ(ScenarioMismatch(scenario, out, scenario.err, 255, nullptr),
              "standard output, line 1: expected \"MIRENTA VORNIC FW UPDATE\", got \"MIRXNTA VORNIC FW UPDATE\"");
    EXPECT_EQ(ScenarioMismatch(scenario, scenario.out, scenario.err, 0, nullptr), "exit status 0, expected 255");
    // Differences are joined with "; " in order: standard output, then standard error.
    EXPECT_EQ(ScenarioMismatch(scenario, out, "", 255, nullptr),
              "standard output, line 1: expected \"MIRENTA VORNIC FW UPDATE\", got \"MIRXNTA VORNIC FW UPDATE\"; "
              "standard error, line 1: expected \"Cannot connect to the VORNIC. Make sure to connect power cable and "
              "USB cable\", got \"\"");
    const RunScenario& noBridge = *FindRunScenario("no-bridge");
    std::string err = noBridge.err;
    // Drops the CR. The message escapes it as \r on the expected side, so a missing CR is visible.
    err.erase(err.find('\r'), 1);
    EXPECT_EQ(ScenarioMismatch(noBridge, noBridge.out, err, 255, nullptr),
              "standard error, line 1: expected \"" + kOpenError.substr(0, kOpenError.size() - 2) + "\\r\", got \"" +
                  kOpenError.substr(0, kOpenError.size() - 2) + "\"")
        << "a missing CR shows";
    std::vector<uint8_t> flash(kFlashSize, 0x00);
    EXPECT_EQ(ScenarioMismatch(scenario, scenario.out, scenario.err, 255, &flash), "");
    flash[700] = 0x41;
    // A flash mismatch names the first differing byte's offset and both values in hex. No flash at
    // all is reported with the size the row expects.
    EXPECT_EQ(ScenarioMismatch(scenario, scenario.out, scenario.err, 255, &flash),
              "flash differs at byte 700: expected 0x00, got 0x41");
    EXPECT_EQ(ScenarioMismatch(scenario, scenario.out, scenario.err, 255, nullptr),
              "no flash of 130560 bytes from the board");
}

}  // namespace
