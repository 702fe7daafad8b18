#pragma once
// One record per attempt, as the log keeps it: CSV (comma-separated, UTF-8 with a byte-order mark,
// CRLF line ends, so that a spreadsheet opens it with a double-click) or one JSON object a line.
#include "station/unit/unit_state.h"

#include <string>

enum class LogFormat { Csv, JsonLines };

struct LogContext {
    std::string station;         // the bench's name
    std::string programVersion;  // "1.0.0"
};

// The first line of a CSV log, with its byte-order mark and line end; JSON lines have no header.
std::string LogHeader(LogFormat format);

// The first line of the CSV logs this station wrote before it confirmed units: such a log is not
// appended to (its rows would not line up), and never rewritten.
std::string EarlierCsvHeader();

// The record of a finished attempt, with its line end.
std::string LogRecord(LogFormat format, const LogContext& context, const UnitState& unit);

// One CSV field: quoted when it holds a separator, a quote or a line end; a text that a spreadsheet
// would run as a formula (it begins with = + - @) is kept as text by a leading apostrophe.
std::string CsvField(const std::string& text, bool alwaysQuoted = false);
