/*
 * Turns a finished attempt into one log line, as CSV or as a JSON object, and gives the CSV
 * headers that AttemptLog::Open compares a file's start against. CsvField guards each CSV text
 * field, FromText folds the board's state into the from column, and LogRecord picks the layout by
 * format.
 */
#include "station/record/log_record.h"

#include <nlohmann/json.hpp>

#include <iterator>

namespace {

// Fifteen columns, in the same order as the fields LogRecord lists: a column added here needs its
// field at the same place. EarlierCsvHeader keeps the older layout so Open can still recognise old
// logs.
const char* const kCsvColumns =
    "time_utc,station,program_version,slot,serial,variant,from,to,image_file,image_sha256,result,confirmation,"
    "after_power_cycle,stop_line,duration_ms";

// The columns of the logs written before units were confirmed after their power cycle.
const char* const kCsvColumnsBeforeConfirmation =
    "time_utc,station,program_version,slot,serial,variant,from,to,image_file,image_sha256,result,stop_line,"
    "duration_ms";

// What the board ran before: its version, "bootloader", or nothing when it was not read.
std::string FromText(const UnitState& unit)
{
    // A board never read gives an empty from column (null in JSON), whatever inBootloader holds.
    if (!unit.boardRead)
        return "";
    return unit.inBootloader ? "bootloader" : unit.fromFirmware;
}

}  // namespace

std::string CsvField(const std::string& text, bool alwaysQuoted)
{
    std::string field = text;
    // The apostrophe goes in before quoting, so it lands inside the quotes: =SUM(A1) becomes
    // '=SUM(A1), and -5 becomes '-5.
    if (!field.empty() && (field[0] == '=' || field[0] == '+' || field[0] == '-' || field[0] == '@'))
        field.insert(0, 1, '\'');
    if (!alwaysQuoted && field.find_first_of(",\"\r\n") == std::string::npos)
        return field;
    // Each quote is doubled inside the quoted field: the text say "hi" comes out as "say ""hi"""
    // with its outer quotes.
    std::string quoted = "\"";
    for (char c : field) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string LogHeader(LogFormat format)
{
    if (format == LogFormat::JsonLines)
        return "";
    return std::string("\xEF\xBB\xBF") + kCsvColumns + "\r\n";
}

std::string EarlierCsvHeader()
{
    return std::string("\xEF\xBB\xBF") + kCsvColumnsBeforeConfirmation + "\r\n";
}

std::string LogRecord(LogFormat format, const LogContext& context, const UnitState& unit)
{
    // A variant of 0 means none, which gives an empty CSV field and null in JSON; the number is
    // only digits, so it skips CsvField.
    const std::string variant = unit.variant == 0 ? "" : std::to_string(unit.variant);
    if (format == LogFormat::Csv) {
        const std::string fields[] = {
            CsvField(unit.endedUtc),
            CsvField(context.station),
            CsvField(context.programVersion),
            CsvField(unit.slot),
            CsvField(unit.hasSerial ? unit.serial : ""),
            variant,
            CsvField(FromText(unit)),
            CsvField(unit.toFirmware),
            CsvField(unit.file),
            CsvField(unit.sha256),
            UnitResultName(unit.result),
            ConfirmationName(unit.confirmation),
            CsvField(unit.afterPowerCycle),
            CsvField(unit.stopLine, true),
            std::to_string(unit.durationMs),
        };
        std::string line = fields[0];
        for (size_t i = 1; i < std::size(fields); ++i)
            line += "," + fields[i];
        return line + "\r\n";
    }
    // Every empty text field is written as null rather than as an empty string.
    const auto textOrNull = [](const std::string& text) {
        return text.empty() ? nlohmann::json() : nlohmann::json(text);
    };
    // ordered_json keeps the keys in insertion order, so each line lists them in the same order as
    // the CSV columns.
    nlohmann::ordered_json record;
    record["timeUtc"] = unit.endedUtc;
    record["station"] = context.station;
    record["programVersion"] = context.programVersion;
    record["slot"] = unit.slot;
    record["serial"] = unit.hasSerial ? nlohmann::json(unit.serial) : nlohmann::json();
    record["variant"] = unit.variant == 0 ? nlohmann::json() : nlohmann::json(unit.variant);
    record["from"] = textOrNull(FromText(unit));
    record["to"] = textOrNull(unit.toFirmware);
    record["imageFile"] = textOrNull(unit.file);
    record["imageSha256"] = textOrNull(unit.sha256);
    record["result"] = UnitResultName(unit.result);
    record["confirmation"] = textOrNull(ConfirmationName(unit.confirmation));
    record["afterPowerCycle"] = textOrNull(unit.afterPowerCycle);
    record["stopLine"] = textOrNull(unit.stopLine);
    record["durationMs"] = unit.durationMs;
    // Bytes that are not UTF-8 (a serial read from a strange chip) are replaced, never thrown over.
    return record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}
