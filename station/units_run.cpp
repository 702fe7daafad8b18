#include "station/units_run.h"

#include "station/attempt/keep_awake.h"
#include "station/attempt/power_cycle_watch.h"
#include "station/choice/arrivals.h"
#include "station/choice/unit_choice.h"
#include "station/display/json_events.h"
#include "station/display/live_terminal.h"
#include "station/display/unit_lines.h"
#include "station/log_watch.h"
#include "station/record/log_recorder.h"
#include "station/record/station_name.h"
#include "station/station_display.h"
#include "station/stop/quit_key.h"
#include "station/stop/stop_request.h"
#include "station/stop/stop_signals.h"
#include "station/stop/supervisor_input.h"
#include "station/unit/event_queue.h"
#include "station/unit_threads.h"

#include <chrono>
#include <optional>
#include <set>
#include <string>

namespace {

// How long the display waits for a unit's event before it looks at the stop level again.
constexpr std::chrono::milliseconds kDisplayWait{20};

// How often a station that keeps going looks for units plugged in: a new one shows within 2 s.
constexpr std::chrono::milliseconds kArrivalLookEvery{500};

// Exit status from how the units ended.
int StatusOf(const std::vector<UnitState>& units, bool recordsUnlogged)
{
    const UnitCounts c = CountResults(units);
    if (recordsUnlogged || c.failed + c.abandoned + c.notStarted + c.inUse + c.notConfirmed > 0)
        return kStationSomeFailed;
    return c.updated > 0 ? kStationAllDone : kStationNothingToDo;
}

// Whether the unit's board was written in this run and came back on the image's version, or was
// not waited for.
bool WrittenInThisRun(const UnitState& unit)
{
    return unit.result == UnitResult::Updated &&
           (unit.confirmation == Confirmation::Confirmed || unit.confirmation == Confirmation::SameVersion ||
            unit.confirmation == Confirmation::Off);
}

// One run of the units, in its steps: the first units started, then, until none runs (and, for a
// station that keeps going, until it is stopped), the units' events shown, the stops told, and at
// each look the log's kept records tried and the units plugged in taken.
class UnitsRun {
public:
    UnitsRun(unsigned run, const StationImages& images, const StationOptions& options, AttemptLog& log,
             const Output& out)
        : options_(options), out_(out),
          recorder_(log, {options.station.empty() ? DefaultStationName() : options.station, VORNIC_VERSION}),
          terminal_(out.lines), display_(out, terminal_), logWatch_(recorder_, display_, out),
          units_(images, options, events_, recorder_)
    {
        // Standard input is the supervisor's, or the technician's keyboard.
        if (options.supervised)
            WatchSupervisorInput(run);
        else
            quitKey_.emplace(0, run);
        if (quitKey_ && quitKey_->Watching())
            display_.Message(kQuitKeyLine);
        lookedAt_ = std::chrono::steady_clock::now();
    }

    int Run(const std::vector<BridgeListing>& attached, const std::vector<BridgeListing>& chosen)
    {
        StartFirst(attached, chosen);
        for (;;) {
            ShowEvents();
            ShowStops();
            if (units_.Running() == 0 && (!options_.keepGoing || CurrentStopLevel() != StopLevel::None))
                break;
            Look();
        }
        out_.Line(SummaryTable(units_.Units()));
        const bool allLogged = logWatch_.Finish();
        const int status = StatusOf(units_.Units(), !allLogged);
        out_.Json(JsonEndEvent(status, units_.Units()));
        return status;
    }

private:
    // The chosen units, or, for a station that keeps going, those of its choice attached now.
    void StartFirst(const std::vector<BridgeListing>& attached, const std::vector<BridgeListing>& chosen)
    {
        if (!options_.keepGoing) {
            for (const BridgeListing& bridge : chosen)
                units_.Start(bridge, attached);
            return;
        }
        for (const BridgeListing& bridge : arrivals_.Look(attached)) {
            if (ChosenArrival(bridge, options_.choice, attached)) {
                arrivals_.Hold(bridge.slot);
                units_.Start(bridge, attached);
            }
        }
    }

    // The units' events, in the order they came.
    void ShowEvents()
    {
        for (const UnitEvent& event : events_.Take(kDisplayWait)) {
            // Why its record is not in the log comes before the result it records.
            if (event.kind == UnitEventKind::Finished)
                logWatch_.Look();
            display_.Event(event);
            out_.Json(JsonUnitEvent(event));
            if (event.kind == UnitEventKind::Finished)
                AttemptEnded(event.state);
        }
    }

    void AttemptEnded(const UnitState& state)
    {
        if (state.again) {
            units_.Attempted(state);
            return;
        }
        units_.Ended(state);
        if (WrittenInThisRun(state) && state.serialTellsApart)
            updatedSerials_.insert(state.serial);
        if (options_.keepGoing) {
            arrivals_.Release(state.slot, state.claimedPath);
            display_.Counts(RunningCounts(units_.Units(), options_.confirmWindowS > 0));
        }
    }

    // Each level is told, also when two Ctrl-Cs come before the display looks.
    void ShowStops()
    {
        while (shown_ < CurrentStopLevel()) {
            shown_ = static_cast<StopLevel>(static_cast<int>(shown_) + 1);
            display_.Message(StopLine(shown_));
            out_.Json(JsonStopEvent(shown_));
        }
    }

    // Twice a second: the log's kept records tried again, and the units plugged in taken.
    void Look()
    {
        const auto now = std::chrono::steady_clock::now();
        if (now - lookedAt_ < kArrivalLookEvery)
            return;
        lookedAt_ = now;
        logWatch_.Look();
        // No unit is taken while the log keeps records back: none could be written.
        if (!options_.keepGoing || CurrentStopLevel() != StopLevel::None || logWatch_.Waiting())
            return;
        const std::vector<BridgeListing> listed = ListBridges();
        for (const BridgeListing& bridge : arrivals_.Look(listed)) {
            if (!ChosenArrival(bridge, options_.choice, listed)) {
                display_.UnitLine(bridge.slot, ArrivalLine(bridge, Arrival::NotChosen));
                continue;
            }
            const bool updatedEarlier = updatedSerials_.count(bridge.serial) != 0 && SerialTellsApart(bridge, listed);
            display_.UnitLine(bridge.slot, ArrivalLine(bridge, Arrival::Taken));
            // Its slot is its thread's until the attempt ends: its power cycle is no arrival.
            arrivals_.Hold(bridge.slot);
            units_.Start(bridge, listed, updatedEarlier);
        }
    }

    const StationOptions& options_;
    const Output& out_;
    LogRecorder recorder_;
    EventQueue events_;
    KeepAwake awake_;
    StopSignals signals_;
    const LiveTerminal terminal_;
    Display display_;
    LogWatch logWatch_;
    std::optional<QuitKey> quitKey_;
    // The serials of the units updated in this run, where a serial tells a unit apart: one that comes
    // again is left alone when its board runs the image's version (a batch may share a serial).
    std::set<std::string> updatedSerials_;
    UnitThreads units_;  // after what its threads use: they are joined before that goes
    Arrivals arrivals_;
    std::chrono::steady_clock::time_point lookedAt_;
    StopLevel shown_ = StopLevel::None;
};

}  // namespace

int UpdateUnits(unsigned run, const std::vector<BridgeListing>& attached, const std::vector<BridgeListing>& chosen,
                const StationImages& images, const StationOptions& options, AttemptLog& log, const Output& out)
{
    UnitsRun units(run, images, options, log, out);
    return units.Run(attached, chosen);
}
