// The whole-run scenarios that the test machine replays through real stacks, checked here first
// against the in-process emulated unit: the table and the model agree byte for byte.
#include "app/updater.h"
#include "tests/run_scenarios.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(RunScenarios, EachEndsAsItsTableRowSays)
{
    for (const RunScenario& scenario : RunScenarios()) {
        SCOPED_TRACE(scenario.name);
        ScratchFolder folder;
        if (!scenario.imageName.empty())
            folder.Write(scenario.imageName, ScenarioImage(scenario));
        EmulatedUnitConfig config;
        ASSERT_TRUE(EmulatedUnitConfigFromSettings(
            scenario.board.empty() ? nullptr : scenario.board.c_str(),
            scenario.version.empty() ? nullptr : scenario.version.c_str(),
            scenario.latch.empty() ? nullptr : scenario.latch.c_str(),
            scenario.faults.empty() ? nullptr : scenario.faults.c_str(), &config));
        const ToolRun run = RunTool(config);
        EXPECT_EQ(ScenarioMismatch(scenario, run.out, run.err, run.status & 0xFF, &EmulatedBoard().flash), "");
        EXPECT_FALSE(EmulatedBridgeIsOpen());
        EXPECT_EQ(EmulatedRequestsMetBusyChip(), 0) << "every transfer is over before the tool's next request";
        if (ScenarioBridges(scenario) == 2) {
            EXPECT_EQ(EmulatedOpenedBridge(), 1) << "the bridge with a serial number is the one opened";
        }
    }
}

TEST(RunScenarios, AMismatchNamesTheFirstDifference)
{
    const RunScenario& scenario = *FindRunScenario("board-absent");
    std::string out = scenario.out;
    out[3] = 'X';
    EXPECT_EQ(ScenarioMismatch(scenario, out, scenario.err, 255, nullptr),
              "standard output differs at byte 3: expected \"MIRENTA VORNIC FW UPDATE\\nPress \", "
              "got \"MIRXNTA VORNIC FW UPDATE\\nPress \"");
    EXPECT_EQ(ScenarioMismatch(scenario, scenario.out, scenario.err, 0, nullptr), "exit status 0, expected 255");
    std::vector<uint8_t> flash(kFlashSize, 0x00);
    EXPECT_EQ(ScenarioMismatch(scenario, scenario.out, scenario.err, 255, &flash), "");
    flash[700] = 0x41;
    EXPECT_EQ(ScenarioMismatch(scenario, scenario.out, scenario.err, 255, &flash),
              "flash differs at byte 700: expected 0x00, got 0x41");
    EXPECT_EQ(ScenarioMismatch(scenario, scenario.out, scenario.err, 255, nullptr),
              "no flash of 130560 bytes from the board");
}

}  // namespace
