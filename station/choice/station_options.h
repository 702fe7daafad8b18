#pragma once
// vornic-station's command line.
#include "station/attempt/version_rule.h"
#include "station/choice/unit_choice.h"
#include "station/record/log_record.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kDefaultConfirmWindowS = 120;
constexpr uint32_t kLongestConfirmWindowS = 3600;

struct StationOptions {
    UnitChoiceRequest choice;  // nothing named and not --all: list the units and ask first
    bool yes = false;          // the answer to that question, given up front
    VersionAllowances allowed;
    bool json = false;
    bool supervised = false;  // standard input is a supervising program's: "quit" or its end stops
    std::string logPath;      // empty: the default name for the format, in the current folder
    LogFormat logFormat = LogFormat::Csv;
    std::string station;  // empty: the computer's name
    // How long an updated unit is waited for after its power cycle; 0: it is not confirmed.
    uint32_t confirmWindowS = kDefaultConfirmWindowS;
    int bootloaderRetries = 1;  // a unit that comes back in its bootloader is updated again this often
    bool keepGoing = false;     // stays, and takes each unit as it is plugged in
    bool again = false;         // ... also a unit confirmed earlier in the run
};

enum class OptionsRequest { Run, Help, Version, UsageError };

struct ParsedOptions {
    OptionsRequest request = OptionsRequest::Run;
    StationOptions options;
    std::string problem;  // with UsageError: the option and what it takes ("--log-format takes csv or json")
};

// Never throws: the parser's own complaints become UsageError.
ParsedOptions ParseStationOptions(const std::vector<std::string>& arguments);

// Whether the units were named (by slot or serial) or --all was given.
bool UnitsWereChosen(const UnitChoiceRequest& choice);

// The log's name when none is given.
std::string DefaultLogPath(LogFormat format);

// The --help text, with the exit statuses.
extern const char* const kStationUsage;

// The exit statuses.
constexpr int kStationAllDone = 0;      // units updated, and none failed
constexpr int kStationSomeFailed = 1;   // a unit failed, was abandoned, left alone or not started; or the log failed
constexpr int kStationUsageError = 2;   // an unknown option, a choice refused, a log refused
constexpr int kStationNothingToDo = 3;  // no unit attached, none needed an update, or the answer was no
