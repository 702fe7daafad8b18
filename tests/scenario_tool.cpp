// The whole-run scenarios for scripts that run the shipped programs elsewhere (the test machine):
//   vornic-scenario list [windows]     names, one a line (only those the Windows build runs too)
//   vornic-scenario describe NAME      what a run of it needs, as shell assignments to eval:
//                                      scenario_bridges (0, 1, or 2: the first without a serial
//                                      number unless scenario_unit2 is set), scenario_unit and
//                                      scenario_unit2 (VORNIC_EMU_* assignments), scenario_second (a
//                                      second copy runs once the first has entered the bootloader;
//                                      its streams and status: DIR/out2, err2, status2),
//                                      scenario_info and scenario_info_arguments (vornic-info runs
//                                      instead of the updater), scenario_arguments (the updater's),
//                                      scenario_unprivileged (run by a user without access),
//                                      scenario_stall_ms (a busy PC stops the program N ms once, as
//                                      its first transfer status response comes: "host-stall=N"),
//                                      scenario_measured (a full-size run to measure); a yes/no fact
//                                      is "yes" or empty. One program start for all of it: a start
//                                      costs the test machine a fifth of a second
//   vornic-scenario prepare NAME DIR   writes the scenario's image file into DIR
//   vornic-scenario check NAME DIR [windows]
//                                      compares DIR/out, DIR/err, DIR/status and DIR/flash with the
//                                      table, and checks the pauses the board saw and the requests
//                                      that met a busy chip, by the kernel's USB monitor
//                                      (DIR/usbmon) where it ran, else by the face's log (DIR/face.log,
//                                      from vornic-usb-bridge --log); prints the differences and
//                                      exits 1, or exits 0. The pauses go to standard error either way.
//                                      For vornic-info: its JSON field by field ("windows": the Windows
//                                      build ran), and no face may have logged a data write.
//   vornic-scenario figures NAME DIR SECONDS SMALL_DIR
//                                      prints a measured run's figures on one line (see Figures);
//                                      exits 1 when its peak memory grew past the small run's
#include "tests/scenario_check.h"
#include "tests/test_support.h"
#include "update/firmware_image.h"
#include "update/image_transfer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace {

// What a USB face logged (vornic-usb-bridge --log): its text, the data writes as they reached it, and
// the requests it held more than 1 ms (-1 when the log does not say).
struct FaceLog {
    std::string text;
    std::vector<TimedWrite> writes;
    long busyRequests = -1;
};

bool ReadFaceLog(const std::string& path, FaceLog* log)
{
    if (!ReadWholeFile(path, &log->text))
        return false;
    std::istringstream lines(log->text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("write ", 0) == 0) {
            char* rest = nullptr;
            TimedWrite write;
            write.timeUs = std::strtoull(line.c_str() + 6, &rest, 10);
            for (char* at = rest; *at != '\0';)
                write.bytes.push_back(static_cast<uint8_t>(std::strtoul(at, &at, 16)));
            log->writes.push_back(write);
        } else if (line.rfind("busy-requests ", 0) == 0) {
            log->busyRequests = std::atol(line.c_str() + 14);
        }
    }
    return true;
}

size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; ++at)
        ++count;
    return count;
}

// vornic-info's runs: no face may have logged a data write, and each must have left its log.
std::string InfoFaceLogMismatch(const RunScenario& scenario, const std::string& dir)
{
    std::vector<std::string> logs;
    if (ScenarioBridges(scenario) > 0)
        logs.push_back("face.log");
    if (ScenarioBridges(scenario) == 2)
        logs.push_back("face-of-first.log");
    for (const std::string& name : logs) {
        FaceLog log;
        if (!ReadFaceLog(dir + "/" + name, &log))
            return "no " + name;
        if (!log.writes.empty())
            return name + " shows " + std::to_string(log.writes.size()) + " data writes";
    }
    return "";
}

// What the board saw of a run that wrote to it; empty when all was well or it wrote nothing. The
// kernel's USB monitor stamps each report as its transfer completes; the face can only stamp it once
// the guest has woken it, which may be milliseconds later, so its times are the fallback.
std::string BoardSideMismatch(const RunScenario& scenario, const std::string& dir)
{
    if (IsInfoScenario(scenario))
        return InfoFaceLogMismatch(scenario, dir);
    FaceLog log;
    if (!ReadFaceLog(dir + "/face.log", &log))
        return "";
    std::string monitor;
    const bool monitored = ReadWholeFile(dir + "/usbmon", &monitor);
    const std::vector<MonitoredReport> reports = OutReportsFromUsbmon(monitor);
    std::string problem;
    if (scenario.secondCopy) {
        // The first copy's open asks for the chip's version and sets the SMBus up once; a second
        // copy that sent anything would show here.
        const size_t versionReads = Occurrences(log.text, " feature-get 05");
        const size_t configurations = Occurrences(log.text, " feature-set ");
        if (versionReads != 1 || configurations != 1)
            problem = "the bridge was opened " + std::to_string(versionReads) + " and configured " +
                      std::to_string(configurations) + " times, not once each";
    }
    if (log.writes.empty())
        return problem;
    if (monitored && WritesOf(reports).empty())
        return "the USB monitor saw none of the writes the face logged";
    const BoardPacing facePacing = PacingOf(log.writes);
    const BoardPacing pacing = monitored ? PacingOf(WritesOf(reports)) : facePacing;
    // A request counts when it came more than a 1 ms frame before the write ahead of it was off the bus.
    const long busyRequests = monitored ? RequestsMetBusyChip(reports, 1000) : log.busyRequests;
    std::fprintf(stderr, "%s: the board saw (%s): %s; requests that met a busy chip: %ld\n", scenario.name.c_str(),
                 monitored ? "usbmon" : "face", PacingText(pacing).c_str(), busyRequests);
    if (monitored)
        std::fprintf(stderr, "%s: by the face's own times: %s; requests it held more than 1 ms: %ld\n",
                     scenario.name.c_str(), PacingText(facePacing).c_str(), log.busyRequests);
    // One 1 ms frame of slack: the controller moves data once a frame.
    if (problem.empty())
        problem = PacingMismatch(pacing, 1000);
    if (problem.empty() && busyRequests != 0)
        problem = std::to_string(busyRequests) + " requests met a busy chip";
    return problem;
}

int Check(const RunScenario& scenario, const std::string& dir, bool windows)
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
    std::string problem =
        ScenarioMismatch(scenario, out, err, std::atoi(status.c_str()), haveFlash ? &flash : nullptr, windows);
    if (scenario.secondCopy) {
        std::string out2, err2, status2;
        if (!ReadWholeFile(dir + "/out2", &out2) || !ReadWholeFile(dir + "/err2", &err2) ||
            !ReadWholeFile(dir + "/status2", &status2)) {
            AddDifference(problem, "the second copy left no out2, err2 or status2 file");
        } else {
            RunScenario second = scenario;
            second.out = scenario.secondOut;
            second.err = scenario.secondErr;
            second.status = scenario.secondStatus;
            const std::string secondProblem =
                ScenarioMismatch(second, out2, err2, std::atoi(status2.c_str()), haveFlash ? &flash : nullptr);
            if (!secondProblem.empty())
                AddDifference(problem, "second copy: " + secondProblem);
        }
    }
    AddDifference(problem, BoardSideMismatch(scenario, dir));
    if (problem.empty())
        return 0;
    std::puts(problem.c_str());
    return 1;
}

// A measured run's figures on one line: its duration against the sum of its pauses, the gaps between
// data writes as the USB monitor saw them, and (where DIR/peak-kb holds it) its peak memory beside that
// of the small update run in `smallDir`. Fails when the peak grew by more than a mebibyte over the
// small run's: the image is read once and written block by block, so nothing should grow with it.
int Figures(const RunScenario& scenario, const std::string& dir, const std::string& seconds,
            const std::string& smallDir)
{
    const size_t blocks = BlockCount(ScenarioImage(scenario).size());
    const double pauses = static_cast<double>(UpdatePausesMs(blocks)) / 1000;
    const double took = std::atof(seconds.c_str());
    std::string monitor, peak, smallPeak;
    ReadWholeFile(dir + "/usbmon", &monitor);
    const std::vector<TimedWrite> writes = WritesOf(OutReportsFromUsbmon(monitor));
    std::vector<uint64_t> gaps;
    for (size_t i = 1; i < writes.size(); ++i)
        gaps.push_back(writes[i].timeUs - writes[i - 1].timeUs);
    std::sort(gaps.begin(), gaps.end());
    std::printf("%s: %.1f s for %.3f s of pauses (%zu blocks, +%.0f %%)", scenario.name.c_str(), took, pauses, blocks,
                (took / pauses - 1) * 100);
    if (!gaps.empty())
        std::printf("; gaps between %zu data writes: min %.3f ms, median %.3f ms, max %.3f ms", writes.size(),
                    static_cast<double>(gaps.front()) / 1000, static_cast<double>(gaps[gaps.size() / 2]) / 1000,
                    static_cast<double>(gaps.back()) / 1000);
    int status = 0;
    if (ReadWholeFile(dir + "/peak-kb", &peak)) {
        const long peakKb = std::atol(peak.c_str());
        std::printf("; peak memory %ld KiB", peakKb);
        if (ReadWholeFile(smallDir + "/peak-kb", &smallPeak)) {
            const long smallKb = std::atol(smallPeak.c_str());
            std::printf(" (%ld KiB for a 3-block update)", smallKb);
            status = peakKb - smallKb > 1024 ? 1 : 0;
        }
    }
    std::puts(status == 0 ? "" : "; the peak grew by more than 1024 KiB");
    return status;
}

// The unit's VORNIC_EMU_* settings, each followed by a space.
std::string UnitAssignments(const UnitSettings& unit)
{
    const std::pair<const char*, const std::string*> settings[] = {{"VORNIC_EMU_BOARD", &unit.board},
                                                                   {"VORNIC_EMU_VERSION", &unit.version},
                                                                   {"VORNIC_EMU_LATCH", &unit.latch},
                                                                   {"VORNIC_EMU_FAULTS", &unit.faults}};
    std::string text;
    for (const auto& [variable, value] : settings) {
        if (!value->empty())
            text += std::string(variable) + "=" + *value + " ";
    }
    return text;
}

// How long a busy PC stops the program once ("host-stall=N"), or 0.
int HostStallMs(const RunScenario& scenario)
{
    EmulatedUnitConfig unit;
    const UnitSettings settings = ScenarioUnit(scenario);
    if (!EmulatedUnitConfigFromSettings(nullptr, nullptr, nullptr, settings.faults.c_str(), &unit))
        return 0;
    return unit.hostStallMs;
}

// `text` in single quotes, for the shell.
std::string ShellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string Description(const RunScenario& scenario)
{
    const int stallMs = HostStallMs(scenario);
    const std::pair<const char*, std::string> facts[] = {
        {"scenario_bridges", std::to_string(ScenarioBridges(scenario))},
        {"scenario_unit", UnitAssignments(ScenarioUnit(scenario))},
        {"scenario_unit2", scenario.twoUnits ? UnitAssignments(scenario.secondUnit) : ""},
        {"scenario_second", scenario.secondCopy ? "yes" : ""},
        {"scenario_info", IsInfoScenario(scenario) ? "yes" : ""},
        {"scenario_info_arguments", scenario.infoArguments},
        {"scenario_arguments", scenario.arguments},
        {"scenario_unprivileged", scenario.unprivileged ? "yes" : ""},
        {"scenario_stall_ms", stallMs == 0 ? "" : std::to_string(stallMs)},
        {"scenario_measured", scenario.measured ? "yes" : ""},
    };
    std::string text;
    for (const auto& [variable, value] : facts)
        text += std::string(variable) + "=" + ShellQuoted(value) + "\n";
    return text;
}

int Usage()
{
    std::fputs(
        "usage: vornic-scenario list [windows] | describe NAME | prepare NAME DIR | check NAME DIR [windows]"
        " | figures NAME DIR SECONDS SMALL_DIR\n",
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
    if (command == "describe") {
        std::fputs(Description(*scenario).c_str(), stdout);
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
        return Check(*scenario, dir, argc > 4 && std::string(argv[4]) == "windows");
    if (command == "figures" && argc > 5)
        return Figures(*scenario, dir, argv[4], argv[5]);
    return Usage();
}
