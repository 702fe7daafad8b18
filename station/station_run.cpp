/*
 * Runs the station command from parsed options to an exit status. Usage, help and version requests
 * end at once. A run resets the stop level, picks the units, loads both images, opens the log and
 * asks when no units were named, then hands over to UpdateUnits. Every return passes through
 * Finish, and each refusal before the update says that nothing was sent.
 */
#include "station/station_run.h"

#include "console/pause.h"
#include "station/choice/preview.h"
#include "station/choice/station_options.h"
#include "station/choice/unit_choice.h"
#include "station/display/json_events.h"
#include "station/display/unit_lines.h"
#include "station/record/attempt_log.h"
#include "station/station_output.h"
#include "station/stop/stop_request.h"
#include "station/stop/stop_signals.h"
#include "station/units_run.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Every exit path goes through here, so the console check runs once whatever the status.
int Finish(int status, const Output& out)
{
    PauseIfConsoleIsOursAlone(out.lines);
    return status;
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
    // End of input or a read error counts as no; only the first character matters, so yes and Yes
    // also go ahead.
    if (std::fgets(answer, sizeof answer, stdin) == nullptr)
        return false;
    return answer[0] == 'y' || answer[0] == 'Y';
}

int RunChosen(const StationOptions& options, const Output& out)
{
    // The level is reset first, and from here on stop events carrying an earlier run's number are
    // dropped by OnStopEventOfRun.
    const unsigned run = ResetStopLevel();
    out.Line("vornic-station " VORNIC_VERSION "\n");
    const std::vector<BridgeListing> attached = ListBridges();
    std::vector<BridgeListing> chosen;
    // With keepGoing, chosen stays empty here; the attached list is still passed on below.
    if (options.keepGoing) {
        // Taken as they come: a named slot may still be empty, a named serial not plugged in yet.
    } else if (UnitsWereChosen(options.choice)) {
        const UnitChoice choice = ChooseUnits(attached, options.choice);
        if (choice.refused) {
            std::fprintf(stderr, "vornic-station: %s. Nothing was sent to any unit.\n", choice.reason.c_str());
            // A refused choice exits with the usage error status before the images or the log are
            // touched.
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
    // An empty choice ends here only without keepGoing, which can still take units plugged in
    // later.
    if (chosen.empty() && !options.keepGoing) {
        out.Line("No unit is attached.\n");
        out.Json(JsonEndEvent(kStationNothingToDo, {}));
        return Finish(kStationNothingToDo, out);
    }
    // The log is opened before the question, so a log the station may not write is reported before
    // anyone is asked and before any unit is touched.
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
    // JSON events are written only for a real run; the plain lines then move to standard error so
    // that standard output holds JSON alone, while help and version still print to standard
    // output.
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
