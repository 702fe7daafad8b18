#include "station/station_run.h"

#include "console/pause.h"
#include "station/attempt/keep_awake.h"
#include "station/attempt/power_cycle_watch.h"
#include "station/attempt/unit_update.h"
#include "station/choice/arrivals.h"
#include "station/choice/preview.h"
#include "station/choice/station_options.h"
#include "station/display/json_events.h"
#include "station/display/live_lines.h"
#include "station/display/live_terminal.h"
#include "station/display/unit_lines.h"
#include "station/record/attempt_log.h"
#include "station/record/station_name.h"
#include "station/stop/quit_key.h"
#include "station/stop/stop_signals.h"
#include "station/stop/supervisor_input.h"
#include "station/unit/line_text.h"
#include "station/unit/utc_time.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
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
int StatusOf(const std::vector<UnitState>& units, bool recordsUnlogged)
{
    const UnitCounts c = CountResults(units);
    if (recordsUnlogged || c.failed + c.abandoned + c.notStarted + c.inUse + c.notConfirmed > 0)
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
    if (attached.empty())
        out.Line("  none\n");
    if (options.yes)
        return true;
    out.Line(options.keepGoing ? "Update them, and each unit plugged in from now on? Type y and press Enter to go "
                                 "ahead, or just Enter to leave them: "
                               : "Update them now? Type y and press Enter to go ahead, or just Enter to leave them: ");
    char answer[16] = {};
    if (std::fgets(answer, sizeof answer, stdin) == nullptr)
        return false;
    return answer[0] == 'y' || answer[0] == 'Y';
}

// The units' lines: plain, one per change, or on a terminal one row per slot rewritten in place,
// with what must stay (an instruction, a result, a stop) above the rows.
class Display {
public:
    Display(const Output& out, const LiveTerminal& terminal) : out_(out)
    {
        if (terminal.InPlace())
            live_.emplace(terminal.Columns());
    }

    void Event(const UnitEvent& event)
    {
        const std::string line = UnitEventLine(event);
        if (!live_) {
            out_.Line(line);
            return;
        }
        const bool stays = event.kind == UnitEventKind::AwaitingPowerCycle || event.kind == UnitEventKind::Finished;
        if (stays)
            out_.Line(live_->Above(line));
        out_.Line(live_->SetRow(RowOf(event.state.slot), WithoutLineEnd(line)));
    }
    // A unit's line that is no event of its own (one plugged in, one left alone).
    void UnitLine(const std::string& slot, const std::string& line)
    {
        out_.Line(live_ ? live_->SetRow(RowOf(slot), WithoutLineEnd(line)) : line);
    }
    void Message(const std::string& text) { out_.Line(live_ ? live_->Above(text) : text); }
    void Counts(const std::string& text) { out_.Line(live_ ? live_->SetCounts(WithoutLineEnd(text)) : text); }

private:
    size_t RowOf(const std::string& slot)
    {
        const auto row = rows_.emplace(slot, rows_.size() + 1);
        return row.first->second;
    }

    const Output& out_;
    std::optional<LiveLines> live_;
    std::map<std::string, size_t> rows_;  // slot -> its row, 1, 2, ... in the order they came
};

// What the station says of its log: when it first keeps a record the log did not take, when the log
// takes them again, and at the end where the records it never took went. Said above the live rows.
class LogWatch {
public:
    LogWatch(LogRecorder& recorder, Display& display, const Output& out)
        : recorder_(recorder), display_(display), out_(out)
    {
    }

    // After each record and at each look: the kept records tried again, unless a unit's thread is
    // writing the log now (a log that hangs must not hold the display and the stops), and what
    // changed is said.
    void Look()
    {
        size_t left = 0;
        if (!recorder_.TryRetryKept(&left))
            return;
        waiting_ = left > 0;
        if (waiting_ && !told_) {
            display_.Message("vornic-station: cannot write the log " + Path() +
                             ": its records are kept and tried again, and no board is written until it takes "
                             "them.\n");
            out_.Json(JsonLogFailedEvent(Path()));
        } else if (!waiting_ && told_) {
            display_.Message("vornic-station: the log " + Path() + " takes records again.\n");
            out_.Json(JsonLogResumedEvent(Path()));
        }
        told_ = waiting_;
    }

    // Whether records were kept back at the last look.
    bool Waiting() const { return waiting_; }

    // At the end: true when every record is in the log; otherwise the kept ones are saved beside it
    // (or, failing that, shown on standard error), and the station says where.
    bool Finish()
    {
        if (recorder_.RetryKept())
            return true;
        const size_t kept = recorder_.Kept();
        const std::string count = std::to_string(kept) + (kept == 1 ? " record" : " records");
        const std::string beside = BesideTheLog();
        if (recorder_.SaveKept(beside)) {
            out_.Line("vornic-station: " + count + " could not be written to the log " + Path() + ": they are in " +
                      beside + ".\n");
            out_.Json(JsonRecordsSavedEvent(Path(), kept, beside));
            return false;
        }
        std::fprintf(stderr,
                     "vornic-station: %s could not be written to the log %s, nor beside it: they follow here.\n",
                     count.c_str(), Path().c_str());
        for (const std::string& record : recorder_.KeptRecords())
            std::fputs(record.c_str(), stderr);
        std::fflush(stderr);
        out_.Json(JsonRecordsSavedEvent(Path(), kept, ""));
        return false;
    }

private:
    const std::string& Path() const { return recorder_.Log().Path(); }

    // "vornic-station-log-unwritten-20261214T120000Z.csv" beside "vornic-station-log.csv" (with
    // "-2", "-3", ... when another station saved its own there in the same second).
    std::string BesideTheLog() const
    {
        std::string stamp;
        for (const char c : UtcNowText()) {
            if (c != '-' && c != ':')
                stamp.push_back(c);
        }
        const std::filesystem::path log(Path());
        const std::string stem = log.stem().string() + "-unwritten-" + stamp;
        std::filesystem::path beside = log;
        beside.replace_filename(stem + log.extension().string());
        std::error_code error;
        for (int other = 2; std::filesystem::exists(beside, error) && other < 100; ++other)
            beside.replace_filename(stem + "-" + std::to_string(other) + log.extension().string());
        return beside.string();
    }

    LogRecorder& recorder_;
    Display& display_;
    const Output& out_;
    bool told_ = false;
    bool waiting_ = false;
};

// Whether the unit's board was written in this run and came back on the image's version, or was
// not waited for.
bool WrittenInThisRun(const UnitState& unit)
{
    return unit.result == UnitResult::Updated &&
           (unit.confirmation == Confirmation::Confirmed || unit.confirmation == Confirmation::SameVersion ||
            unit.confirmation == Confirmation::Off);
}

// How often a station that keeps going looks for units plugged in: a new one shows within 2 s.
constexpr std::chrono::milliseconds kArrivalLookEvery{500};

// The units being updated: a thread each, started as they are chosen or, when the station keeps
// going, as they are plugged in.
class UnitThreads {
public:
    UnitThreads(const StationImages& images, const StationOptions& options, EventQueue& events, LogRecorder& recorder)
        : images_(images), options_(options), events_(events), recorder_(recorder)
    {
    }
    ~UnitThreads()
    {
        for (std::thread& thread : threads_)
            thread.join();
    }
    UnitThreads(const UnitThreads&) = delete;
    UnitThreads& operator=(const UnitThreads&) = delete;

    // `updatedEarlier`: a unit of its serial was updated earlier in this run; such a unit is written
    // again on the image's version only with --again.
    void Start(const BridgeListing& listing, const std::vector<BridgeListing>& attached, bool updatedEarlier = false)
    {
        UnitState state;
        state.number = units_.size() + 1;
        state.slot = listing.slot;
        state.hasSerial = listing.hasSerial;
        state.serial = listing.serial;
        units_.push_back(state);
        const uint32_t windowMs = options_.confirmWindowS * 1000;
        VersionAllowances allowed = options_.allowed;
        if (updatedEarlier)
            allowed.reinstall = options_.again;
        jobs_.push_back({state.number, listing, &images_, SerialTellsApart(listing, attached), updatedEarlier, allowed,
                         windowMs, options_.bootloaderRetries, &events_, &recorder_});
        threads_.emplace_back([job = &jobs_.back()] { UpdateUnit(*job); });
        ++running_;
    }
    // Its last attempt is over.
    void Ended(const UnitState& state)
    {
        units_[state.number - 1] = state;
        --running_;
    }
    // One of its attempts is over, and another follows.
    void Attempted(const UnitState& state) { units_[state.number - 1] = state; }

    size_t Running() const { return running_; }
    const std::vector<UnitState>& Units() const { return units_; }

private:
    const StationImages& images_;
    const StationOptions& options_;
    EventQueue& events_;
    LogRecorder& recorder_;
    std::vector<UnitState> units_;
    std::deque<UnitJob> jobs_;  // a deque: a job stays where it is while its thread reads it
    std::vector<std::thread> threads_;
    size_t running_ = 0;
};

int UpdateUnits(unsigned run, const std::vector<BridgeListing>& attached, const std::vector<BridgeListing>& chosen,
                const StationImages& images, const StationOptions& options, AttemptLog& log, const Output& out)
{
    LogRecorder recorder(log, {options.station.empty() ? DefaultStationName() : options.station, VORNIC_VERSION});
    EventQueue events;
    KeepAwake awake;
    StopSignals signals;
    const LiveTerminal terminal(out.lines);
    Display display(out, terminal);
    LogWatch logWatch(recorder, display, out);
    // Standard input is the supervisor's, or the technician's keyboard.
    std::optional<QuitKey> quitKey;
    if (options.supervised)
        WatchSupervisorInput(run);
    else
        quitKey.emplace(0, run);
    if (quitKey && quitKey->Watching())
        display.Message(kQuitKeyLine);
    const bool confirming = options.confirmWindowS > 0;
    // The serials of the units updated in this run, where a serial tells a unit apart: one that comes
    // again is left alone when its board runs the image's version (a batch may share a serial).
    std::set<std::string> updatedSerials;
    UnitThreads units(images, options, events, recorder);
    Arrivals arrivals;
    auto lookedAt = std::chrono::steady_clock::now();
    if (options.keepGoing) {
        for (const BridgeListing& bridge : arrivals.Look(attached)) {
            if (ChosenArrival(bridge, options.choice, attached)) {
                arrivals.Hold(bridge.slot);
                units.Start(bridge, attached);
            }
        }
    } else {
        for (const BridgeListing& bridge : chosen)
            units.Start(bridge, attached);
    }
    StopLevel shown = StopLevel::None;
    for (;;) {
        for (const UnitEvent& event : events.Take(kDisplayWait)) {
            // Why its record is not in the log comes before the result it records.
            if (event.kind == UnitEventKind::Finished)
                logWatch.Look();
            display.Event(event);
            out.Json(JsonUnitEvent(event));
            if (event.kind != UnitEventKind::Finished)
                continue;
            if (event.state.again) {
                units.Attempted(event.state);
                continue;
            }
            units.Ended(event.state);
            if (WrittenInThisRun(event.state) && event.state.serialTellsApart)
                updatedSerials.insert(event.state.serial);
            if (options.keepGoing) {
                arrivals.Release(event.state.slot, event.state.claimedPath);
                display.Counts(RunningCounts(units.Units(), confirming));
            }
        }
        // Each level is told, also when two Ctrl-Cs come before the display looks.
        while (shown < CurrentStopLevel()) {
            shown = static_cast<StopLevel>(static_cast<int>(shown) + 1);
            display.Message(StopLine(shown));
            out.Json(JsonStopEvent(shown));
        }
        if (units.Running() == 0 && (!options.keepGoing || CurrentStopLevel() != StopLevel::None))
            break;
        const auto now = std::chrono::steady_clock::now();
        if (now - lookedAt < kArrivalLookEvery)
            continue;
        lookedAt = now;
        logWatch.Look();
        // No unit is taken while the log keeps records back: none could be written.
        if (!options.keepGoing || CurrentStopLevel() != StopLevel::None || logWatch.Waiting())
            continue;
        const std::vector<BridgeListing> listed = ListBridges();
        for (const BridgeListing& bridge : arrivals.Look(listed)) {
            if (!ChosenArrival(bridge, options.choice, listed)) {
                display.UnitLine(bridge.slot, ArrivalLine(bridge, Arrival::NotChosen));
                continue;
            }
            const bool updatedEarlier = updatedSerials.count(bridge.serial) != 0 && SerialTellsApart(bridge, listed);
            display.UnitLine(bridge.slot, ArrivalLine(bridge, Arrival::Taken));
            // Its slot is its thread's until the attempt ends: its power cycle is no arrival.
            arrivals.Hold(bridge.slot);
            units.Start(bridge, listed, updatedEarlier);
        }
    }
    out.Line(SummaryTable(units.Units()));
    const bool allLogged = logWatch.Finish();
    const int status = StatusOf(units.Units(), !allLogged);
    out.Json(JsonEndEvent(status, units.Units()));
    return status;
}

int RunChosen(const StationOptions& options, const Output& out)
{
    const unsigned run = ResetStopLevel();
    out.Line("vornic-station " VORNIC_VERSION "\n");
    const std::vector<BridgeListing> attached = ListBridges();
    std::vector<BridgeListing> chosen;
    if (options.keepGoing) {
        // Taken as they come: a named slot may still be empty, a named serial not plugged in yet.
    } else if (UnitsWereChosen(options.choice)) {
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
    if (chosen.empty() && !options.keepGoing) {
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
    case LogOpenResult::EarlierLayout:
        std::fprintf(stderr,
                     "vornic-station: %s was written by an earlier vornic-station, without the columns of the "
                     "confirmation: it is left as it is; choose another file with --log. Nothing was sent to any "
                     "unit.\n",
                     options.logPath.c_str());
        return Finish(kStationUsageError, out);
    case LogOpenResult::NotWritable:
        std::fprintf(stderr, "vornic-station: cannot write the log %s. Nothing was sent to any unit.\n",
                     options.logPath.c_str());
        return Finish(kStationUsageError, out);
    }
    // Without a choice the station asks first, once: also when it keeps going.
    if (!UnitsWereChosen(options.choice) && !Confirmed(options.keepGoing ? attached : chosen, images, options, out)) {
        out.Line("Nothing was written.\n");
        out.Json(JsonEndEvent(kStationNothingToDo, {}));
        return Finish(kStationNothingToDo, out);
    }
    return Finish(UpdateUnits(run, attached, chosen, images, options, log, out), out);
}

}  // namespace

int RunStation(const std::vector<std::string>& arguments)
{
    [[maybe_unused]] const ClosedOutputKeepsRunning closedOutput;
    const ParsedOptions parsed = ParseStationOptions(arguments);
    Output out;
    out.json = parsed.options.json && parsed.request == OptionsRequest::Run;
    out.lines = out.json ? stderr : stdout;
    switch (parsed.request) {
    case OptionsRequest::UsageError:
        std::fprintf(stderr, "vornic-station: %s\n\n%s", parsed.problem.c_str(), kStationUsage);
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
