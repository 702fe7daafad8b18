#include "info/info_run.h"

#include "console/pause.h"
#include "info/json_report.h"
#include "info/options.h"
#include "info/survey.h"
#include "info/text_report.h"

#include <cstdio>

namespace {

// A double-clicked exe's window closes with the run: wait for a key there, as the updater does. With
// --json the prompt goes to standard error, so standard output stays one JSON document.
int Finish(InfoStatus status, bool json)
{
    PauseIfConsoleIsOursAlone(json ? stderr : stdout);
    return static_cast<int>(status);
}

}  // namespace

int RunInfo(const std::vector<std::string>& arguments)
{
    const InfoOptions options = ParseInfoOptions(arguments);
    if (!options.unknown.empty()) {
        std::fprintf(stderr, "vornic-info: unknown argument \"%s\"\n\n%s", options.unknown.c_str(), kInfoUsage);
        return Finish(InfoStatus::UsageError, false);
    }
    if (options.help) {
        std::fputs(kInfoUsage, stdout);
        return Finish(InfoStatus::Read, false);
    }
    if (options.version) {
        std::fputs("vornic-info " VORNIC_VERSION "\n", stdout);
        return Finish(InfoStatus::Read, false);
    }
    const InfoFacts facts = SurveyBridges(options.timing);
    const std::string report = options.json ? JsonReport(facts, options.timing) : TextReport(facts);
    std::fputs(report.c_str(), stdout);
    std::fflush(stdout);
    std::fputs(ProblemLines(facts).c_str(), stderr);
    return Finish(InfoExitStatus(facts), options.json);
}
