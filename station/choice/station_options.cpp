/*
 * Reads vornic-station's command line in two passes: FirstProblem checks the raw arguments against
 * its own tables of value options and flags, so that a mistake is named in words, and only when it
 * finds none does CLI11 fill StationOptions. Afterwards the log format is mapped, --no-confirm
 * overrides the window, and the default log name is filled in. Help and version are requests
 * rather than errors, and "/?" is caught before either pass.
 */
#include "station/choice/station_options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>

// The exit statuses listed here are the kStation constants, and each option listed must also
// appear in kValueOptions or kFlags and in the parser setup, or FirstProblem refuses it as
// unknown.
const char* const kStationUsage =
    "Usage: vornic-station [--slot SLOT]... [--serial SERIAL]... [--all]\n"
    "                      [--keep-going [--again]] [--yes] [--reinstall] [--downgrade]\n"
    "                      [--confirm-window SECONDS | --no-confirm]\n"
    "                      [--bootloader-retries N] [--json] [--supervised] [--log FILE]\n"
    "                      [--log-format csv|json] [--station NAME]\n"
    "       vornic-station --help | --version\n"
    "\n"
    "Updates the VORNIC boards of several units at once, each through its own USB bridge\n"
    "(CP2112, USB 10c4:1a22), from DATA.bin (board variant 1) and DATA1.bin (variant 2)\n"
    "in the current folder. A unit is known by its slot, the USB port it hangs on; its\n"
    "bridge's serial number is shown beside it. Without --slot, --serial or --all it\n"
    "lists the units and what it would do, and asks before it writes.\n"
    "\n"
    "  --slot SLOT        update the unit in this USB port (\"1-1.2\"; vornic-info shows them)\n"
    "  --serial SERIAL    update the unit with this serial number; refused when two share it\n"
    "  --all              update every attached unit\n"
    "  --keep-going       stay, and update each unit as it is plugged in (only into the\n"
    "                     --slot ports, or with the --serial serials, when given), until Q\n"
    "                     or Ctrl-C; a unit updated in this run is not written again\n"
    "  --again            with --keep-going, write a unit again that was updated earlier\n"
    "  --yes              do not ask before writing\n"
    "  --reinstall        also write units that already run the image's version\n"
    "  --downgrade        also write units that run a newer version than the image's\n"
    "  --confirm-window SECONDS  after its update, wait this long (default 120) for the\n"
    "                     unit to come back from its power cycle, and read its version: the\n"
    "                     image's confirms it\n"
    "  --no-confirm       do not wait for the power cycle: an update ends at the instruction\n"
    "  --bootloader-retries N  update a unit again, up to N times (default 1), when it\n"
    "                     comes back from its power cycle in its bootloader\n"
    "  --json             standard output carries one JSON object per event; the lines go to\n"
    "                     standard error\n"
    "  --supervised       standard input comes from a supervising program: a line \"quit\",\n"
    "                     or the end of that input, stops as a first Ctrl-C does\n"
    "  --log FILE         append a record of every attempt to FILE (default:\n"
    "                     vornic-station-log.csv, or vornic-station-log.jsonl for JSON)\n"
    "  --log-format csv|json  CSV (comma-separated, UTF-8) or one JSON object a line\n"
    "  --station NAME     the bench's name in the log (default: the computer's name)\n"
    "  --help             this text\n"
    "  --version          the program's version\n"
    "\n"
    "Q at the terminal, or Ctrl-C once (or SIGTERM): no new update starts and the running\n"
    "ones finish. Ctrl-C twice (or SIGHUP, or the window closed): the running ones are\n"
    "abandoned, their boards wait in their bootloader, and the next run finishes them.\n"
    "A closed output only stops the lines. Each write leaves a record with the result\n"
    "\"writing\" before the board is touched, and its result when it ends.\n"
    "\n"
    "Exit status:\n"
    "  0  the chosen units were updated and confirmed (updated, with --no-confirm); any\n"
    "     already up to date were left as they are\n"
    "  1  a unit failed, was not confirmed, was abandoned, not started or left in use; or\n"
    "     records could not be written to the log (they are saved beside it)\n"
    "  2  usage error: an option refused, a slot or serial refused, a log refused\n"
    "  3  nothing to do: no unit attached, every unit already up to date (or newer),\n"
    "     or the answer was no\n";

bool UnitsWereChosen(const UnitChoiceRequest& choice)
{
    // False sends the station to list the units and ask before writing.
    return choice.all || !choice.slots.empty() || !choice.serials.empty();
}

std::string DefaultLogPath(LogFormat format)
{
    // Only Csv gets the .csv name; JsonLines gets .jsonl.
    return format == LogFormat::Csv ? "vornic-station-log.csv" : "vornic-station-log.jsonl";
}

namespace {

bool IsWholeNumber(const std::string& text, unsigned long least, unsigned long most)
{
    // from_chars takes no sign and skips no spaces, and the whole text must be used, so "12s", "
    // 5" and "-1" fail; a number past unsigned long's range reports an error instead of wrapping.
    // For --confirm-window, "120" passes and "0" fails the range 1 to 3600.
    unsigned long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc() && stop == end && value >= least && value <= most;
}

// Any text but none, or another option (the value was forgotten).
bool AnyText(const std::string& text)
{
    // With this check, "--log --json" is refused as "--log takes a file name, not "--json""
    // instead of logging to a file named --json; a value starting with a single dash still passes.
    return !text.empty() && text.rfind("--", 0) != 0;
}

// The options that take a value, with what each takes.
struct ValueOption {
    // name is matched against the part of an argument before any "=", takes is the phrase quoted
    // in the problem line, and fits checks the value once it is split off.
    const char* name;
    const char* takes;
    bool (*fits)(const std::string&);
};

// The ranges here repeat the CLI::Range and IsMember checks in ParseStationOptions and must agree
// with them; the lambdas capture nothing, so they convert to the plain function pointer that fits
// needs.
const ValueOption kValueOptions[] = {
    {"--slot", "a USB port, such as 1-1.2 (vornic-info shows them)", AnyText},
    {"--serial", "a serial number", AnyText},
    {"--confirm-window", "a whole number of seconds from 1 to 3600",
     [](const std::string& text) { return IsWholeNumber(text, 1, kLongestConfirmWindowS); }},
    {"--bootloader-retries", "a whole number from 0 to 10",
     [](const std::string& text) { return IsWholeNumber(text, 0, 10); }},
    {"--log", "a file name", AnyText},
    {"--log-format", "csv or json", [](const std::string& text) { return text == "csv" || text == "json"; }},
    {"--station", "a name", AnyText},
};

// A flag matches only as the whole argument, so "--all=yes" is reported as an unknown option.
const char* const kFlags[] = {"-h",           "--help", "--version",   "--all",       "--keep-going", "--again",
                              "--no-confirm", "--yes",  "--reinstall", "--downgrade", "--json",       "--supervised"};

// The first argument that is not an option of ours, or an option whose value is missing or does not
// fit, said as the line says it; "" when every argument is well formed.
std::string FirstProblem(const std::vector<std::string>& arguments)
{
    std::vector<std::string> given;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const size_t equals = argument.find('=');
        // Without "=", find returns npos and name is the whole argument; so "--log=a.csv" and
        // "--log a.csv" both find --log.
        const std::string name = argument.substr(0, equals);
        const auto option = std::find_if(std::begin(kValueOptions), std::end(kValueOptions),
                                         [&name](const ValueOption& known) { return name == known.name; });
        if (option == std::end(kValueOptions)) {
            const bool flag = std::find(std::begin(kFlags), std::end(kFlags), argument) != std::end(kFlags);
            if (flag)
                continue;
            if (!argument.empty() && argument[0] == '-')
                return "unknown option " + argument;
            // A bare word lands here, most often a second value after one option: in "--slot 1-1
            // 1-2", --slot takes 1-1 and "1-2" is unexpected.
            return "unexpected argument \"" + argument + "\" (an option's value follows the option)";
        }
        std::string value;
        if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // Without "=", the next argument is the value whatever it looks like, and the index
            // skips past it; fits then judges it.
            value = arguments[++i];
        } else {
            // Reached when a value option is the last argument.
            return name + " takes " + option->takes + "; none was given";
        }
        if (!option->fits(value))
            return name + " takes " + option->takes + ", not \"" + value + "\"";
        // --slot and --serial may name several units; the others take one value.
        const bool several = name == "--slot" || name == "--serial";
        // Repeats of --slot and --serial add units, but a repeat of any other value option is
        // refused, such as "--log a.csv --log b.csv"; repeated flags are not checked.
        if (!several && std::find(given.begin(), given.end(), name) != given.end())
            return name + " is given twice; it takes one value: " + option->takes;
        given.push_back(name);
    }
    return "";
}

}  // namespace

ParsedOptions ParseStationOptions(const std::vector<std::string>& arguments)
{
    ParsedOptions parsed;
    // Windows' own way of asking for help, which the parser does not know.
    if (std::find(arguments.begin(), arguments.end(), "/?") != arguments.end()) {
        parsed.request = OptionsRequest::Help;
        return parsed;
    }
    // Running FirstProblem first means that a refusal usually carries its own sentence rather than
    // the general one given when CLI11 throws.
    parsed.problem = FirstProblem(arguments);
    if (!parsed.problem.empty()) {
        parsed.request = OptionsRequest::UsageError;
        return parsed;
    }
    StationOptions& options = parsed.options;
    bool help = false;
    bool version = false;
    // Held as text until after parsing, then mapped to LogFormat.
    std::string format = "csv";
    CLI::App app;
    // Called with no name, set_help_flag removes CLI11's own help flag, so -h and --help only set
    // `help` below instead of making parse throw.
    app.set_help_flag();
    app.add_flag("-h,--help", help);
    app.add_flag("--version", version);
    // Each occurrence takes exactly one value, so several units come from repeating --slot rather
    // than from following words.
    app.add_option("--slot", options.choice.slots)->allow_extra_args(false);
    app.add_option("--serial", options.choice.serials)->allow_extra_args(false);
    app.add_flag("--all", options.choice.all);
    app.add_flag("--keep-going", options.keepGoing);
    app.add_flag("--again", options.again);
    bool noConfirm = false;
    app.add_flag("--no-confirm", noConfirm);
    app.add_option("--confirm-window", options.confirmWindowS)->check(CLI::Range(1U, kLongestConfirmWindowS));
    app.add_option("--bootloader-retries", options.bootloaderRetries)->check(CLI::Range(0, 10));
    app.add_flag("--yes", options.yes);
    app.add_flag("--reinstall", options.allowed.reinstall);
    app.add_flag("--downgrade", options.allowed.downgrade);
    app.add_flag("--json", options.json);
    app.add_flag("--supervised", options.supervised);
    app.add_option("--log", options.logPath);
    app.add_option("--log-format", format)->check(CLI::IsMember({"csv", "json"}));
    app.add_option("--station", options.station);
    try {
        // The parser takes the arguments last first.
        std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
        app.parse(reversed);
    } catch (const CLI::Error&) {
        // Reached only when FirstProblem found nothing yet CLI11 still refused, so no single
        // option can be named.
        parsed.request = OptionsRequest::UsageError;
        parsed.problem = "the options could not be read together";
        return parsed;
    }
    options.logFormat = format == "json" ? LogFormat::JsonLines : LogFormat::Csv;
    // Checked after parsing, so --no-confirm wins in either order: "--confirm-window 60
    // --no-confirm" ends with 0, a value the range check alone never allows.
    if (noConfirm)
        options.confirmWindowS = 0;
    if (options.logPath.empty())
        options.logPath = DefaultLogPath(options.logFormat);
    // When both are given, help wins over version; either way the options are already filled.
    if (help)
        parsed.request = OptionsRequest::Help;
    else if (version)
        parsed.request = OptionsRequest::Version;
    return parsed;
}
