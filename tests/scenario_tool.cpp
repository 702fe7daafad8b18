// The whole-run scenarios for scripts that run the shipped programs elsewhere (the test machine):
//   vornic-scenario list [windows]     names, one a line (only those the Windows build runs too)
//   vornic-scenario unit NAME          the unit as VORNIC_EMU_* assignments, one a line
//   vornic-scenario bridges NAME       0, 1, or 2 (the first without a serial number)
//   vornic-scenario prepare NAME DIR   writes the scenario's image file into DIR
//   vornic-scenario check NAME DIR     compares DIR/out, DIR/err, DIR/status and DIR/flash with the
//                                      table; prints the first difference and exits 1, or exits 0
#include "tests/run_scenarios.h"
#include "tests/test_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

int Check(const RunScenario& scenario, const std::string& dir)
{
    std::string out, err, status, flashText;
    if (!ReadWholeFile(dir + "/out", &out) || !ReadWholeFile(dir + "/err", &err) ||
        !ReadWholeFile(dir + "/status", &status)) {
        std::puts("the run left no out, err or status file");
        return 1;
    }
    std::vector<uint8_t> flash;
    const bool haveFlash = ReadWholeFile(dir + "/flash", &flashText);
    flash.assign(flashText.begin(), flashText.end());
    const std::string problem =
        ScenarioMismatch(scenario, out, err, std::atoi(status.c_str()), haveFlash ? &flash : nullptr);
    if (problem.empty())
        return 0;
    std::puts(problem.c_str());
    return 1;
}

int Usage()
{
    std::fputs("usage: vornic-scenario list [windows] | unit NAME | bridges NAME | prepare NAME DIR | check NAME DIR\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "list") {
        const bool windowsOnly = argc > 2 && std::string(argv[2]) == "windows";
        for (const RunScenario& scenario : RunScenarios()) {
            if (!windowsOnly || scenario.onWindows)
                std::puts(scenario.name.c_str());
        }
        return 0;
    }
    if (argc < 3)
        return Usage();
    const RunScenario* scenario = FindRunScenario(argv[2]);
    if (scenario == nullptr) {
        std::fprintf(stderr, "vornic-scenario: no scenario \"%s\"\n", argv[2]);
        return 2;
    }
    if (command == "unit") {
        const std::pair<const char*, const std::string*> settings[] = {
            {"VORNIC_EMU_BOARD", &scenario->board},
            {"VORNIC_EMU_VERSION", &scenario->version},
            {"VORNIC_EMU_LATCH", &scenario->latch},
            {"VORNIC_EMU_FAULTS", &scenario->faults}};
        for (const auto& [variable, value] : settings) {
            if (!value->empty())
                std::printf("%s=%s\n", variable, value->c_str());
        }
        return 0;
    }
    if (command == "bridges") {
        std::printf("%d\n", ScenarioBridges(*scenario));
        return 0;
    }
    if (argc < 4)
        return Usage();
    const std::string dir = argv[3];
    if (command == "prepare") {
        std::filesystem::create_directories(dir);
        if (!scenario->imageName.empty())
            WriteWholeFile(dir + "/" + scenario->imageName, ScenarioImage(*scenario));
        return 0;
    }
    if (command == "check")
        return Check(*scenario, dir);
    return Usage();
}
