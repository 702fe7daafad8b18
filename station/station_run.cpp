#include "station/station_run.h"

#include "console/pause.h"
#include "station/attempt_log.h"
#include "station/json_events.h"
#include "station/keep_awake.h"
#include "station/preview.h"
#include "station/quit_key.h"
#include "station/station_name.h"
#include "station/station_options.h"
#include "station/stop_signals.h"
#include "station/supervisor_input.h"
#include "station/unit_lines.h"
#include "station/unit_update.h"

#include <cstdio>
#include <optional>
#include <thread>

namespace {

// How long the display waits for a unit's event before it looks at the stop level again.
constexpr std::chrono::milliseconds kDisplayWait{20};

// Where the plain lines go: standard output, or standard error when standard output carries JSON.
struct Output {
    bool json = false;
    std::FILE* lines = stdout;

    void Line(const std::string& text) const
    {
        std::fputs(text.c_str(), lines);
        std::fflush(lines);
    }
    void Json(const std::string& text) const
    {
        if (json) {
            std::fputs(text.c_str(), stdout);
            std::fflush(stdout);
        }
    }
};

int Finish(int status, const Output& out)
{
    PauseIfConsoleIsOursAlone(out.lines);
    return status;
}

// Exit status from how the units ended.
int StatusOf(const std::vector<UnitState>& units, bool logFailed)
{
    const UnitCounts c = CountResults(units);
    if (logFailed || c.failed + c.abandoned + c.notStarted + c.inUse > 0)
        return kStationSomeFailed;
    return c.updated > 0 ? kStationAllDone : kStationNothingToDo;
}

// Lists the units and what would be done with each, and asks; true to go ahead.
bool Confirmed(const std::vector<BridgeListing>& attached, const StationImages& images, const StationOptions& options,
               const Output& out)
{
    out.Line("Attached units:\n");
    for (const std::string& line : PreviewUnits(attached, images, options.allowed))
        out.Line(line);
    if (options.yes)
        return true;
    out.Line("Update them now? Type y and press Enter to go ahead, or just Enter to leave them: ");
    char answer[16] = {};
    if (std::fgets(answer, sizeof answer, stdin) == nullptr)
        return false;
    return answer[0] == 'y' || answer[0] == 'Y';
}

// A record the log did not take goes to standard error, after the line that says why.
void ShowUnloggedRecord(const UnitState& unit, LogRecorder& recorder, bool& told, const Output& out)
{
    if (!told) {
        told = true;
        std::fprintf(stderr,
                     "vornic-station: cannot write the log %s: no new update starts; the records follow here.\n",
                     recorder.Log().Path().c_str());
        out.Json(JsonLogFailedEvent(recorder.Log().Path()));
    }
    std::fputs(LogRecord(recorder.Log().Format(), recorder.Context(), unit).c_str(), stderr);
    std::fflush(stderr);
}

int UpdateUnits(unsigned run, const std::vector<BridgeListing>& chosen, const StationImages& images,
                const StationOptions& options, AttemptLog& log, const Output& out)
{
    LogRecorder recorder(log, {options.station.empty() ? DefaultStationName() : options.station, VORNIC_VERSION});
    bool toldLogFailed = false;
    std::vector<UnitState> units(chosen.size());
    EventQueue events;
    KeepAwake awake;
    StopSignals signals;
    // Standard input is the supervisor's, or the technician's keyboard.
    std::optional<QuitKey> quitKey;
    if (options.supervised)
        WatchSupervisorInput(run);
    else
        quitKey.emplace(0, run);
    if (quitKey && quitKey->Watching())
        out.Line(kQuitKeyLine);
    std::vector<std::thread> threads;
    std::vector<UnitJob> jobs(chosen.size());
    for (size_t i = 0; i < chosen.size(); ++i) {
        jobs[i] = {i + 1, chosen[i], &images, options.allowed, &events, &recorder};
        threads.emplace_back([job = &jobs[i]] { UpdateUnit(*job); });
    }
    size_t finished = 0;
    StopLevel shown = StopLevel::None;
    while (finished < chosen.size()) {
        for (const UnitEvent& event : events.Take(kDisplayWait)) {
            out.Line(UnitEventLine(event));
            out.Json(JsonUnitEvent(event));
            if (event.kind == UnitEventKind::Finished) {
                units[event.state.number - 1] = event.state;
                if (!event.state.logged)
                    ShowUnloggedRecord(event.state, recorder, toldLogFailed, out);
                ++finished;
            }
        }
        // Each level is told, also when two Ctrl-Cs come before the display looks.
        while (shown < CurrentStopLevel()) {
            shown = static_cast<StopLevel>(static_cast<int>(shown) + 1);
            out.Line(StopLine(shown));
            out.Json(JsonStopEvent(shown));
        }
    }
    for (std::thread& thread : threads)
        thread.join();
    out.Line(SummaryTable(units));
    const int status = StatusOf(units, recorder.Failed());
    out.Json(JsonEndEvent(status, units));
    return status;
}

int RunChosen(const StationOptions& options, const Output& out)
{
    const unsigned run = ResetStopLevel();
    out.Line("vornic-station " VORNIC_VERSION "\n");
    const std::vector<BridgeListing> attached = ListBridges();
    std::vector<BridgeListing> chosen;
    if (UnitsWereChosen(options.choice)) {
        const UnitChoice choice = ChooseUnits(attached, options.choice);
        if (choice.refused) {
            std::fprintf(stderr, "vornic-station: %s. Nothing was sent to any unit.\n", choice.reason.c_str());
            return Finish(kStationUsageError, out);
        }
        for (size_t index : choice.indices)
            chosen.push_back(attached[index]);
    } else {
        chosen = attached;
    }
    // Both images once, before any unit is touched: every unit of a variant gets the same bytes.
    const StationImages images = LoadStationImages();
    out.Line(ImageLine(images.variant1));
    out.Line(ImageLine(images.variant2));
    out.Json(JsonStartEvent(images));
    if (chosen.empty()) {
        out.Line("No unit is attached.\n");
        out.Json(JsonEndEvent(kStationNothingToDo, {}));
        return Finish(kStationNothingToDo, out);
    }
    AttemptLog log(options.logPath, options.logFormat);
    switch (log.Open()) {
    case LogOpenResult::Ready:
        break;
    case LogOpenResult::OtherHeader:
        std::fprintf(stderr,
                     "vornic-station: %s is not a log of this station (its first line is another): choose another "
                     "file with --log. Nothing was sent to any unit.\n",
                     options.logPath.c_str());
        return Finish(kStationUsageError, out);
    case LogOpenResult::NotWritable:
        std::fprintf(stderr, "vornic-station: cannot write the log %s. Nothing was sent to any unit.\n",
                     options.logPath.c_str());
        return Finish(kStationUsageError, out);
    }
    if (!UnitsWereChosen(options.choice) && !Confirmed(chosen, images, options, out)) {
        out.Line("Nothing was written.\n");
        out.Json(JsonEndEvent(kStationNothingToDo, {}));
        return Finish(kStationNothingToDo, out);
    }
    return Finish(UpdateUnits(run, chosen, images, options, log, out), out);
}

}  // namespace

int RunStation(const std::vector<std::string>& arguments)
{
    const ParsedOptions parsed = ParseStationOptions(arguments);
    Output out;
    out.json = parsed.options.json && parsed.request == OptionsRequest::Run;
    out.lines = out.json ? stderr : stdout;
    switch (parsed.request) {
    case OptionsRequest::UsageError:
        std::fprintf(stderr, "vornic-station: unknown option, or an option without its value\n\n%s", kStationUsage);
        return Finish(kStationUsageError, out);
    case OptionsRequest::Help:
        std::fputs(kStationUsage, stdout);
        return Finish(kStationAllDone, out);
    case OptionsRequest::Version:
        std::fputs("vornic-station " VORNIC_VERSION "\n", stdout);
        return Finish(kStationAllDone, out);
    case OptionsRequest::Run:
        break;
    }
    return RunChosen(parsed.options, out);
}
