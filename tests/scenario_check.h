#pragma once
// The checks of a scenario's run against its row of the table (scenario_table.h): both streams, the
// exit status, the flash, vornic-info's JSON field by field, and what the board saw (pacing, usbmon).
#include "tests/scenario_table.h"

#include <cstdint>
#include <string>
#include <vector>

// Empty when vornic-info's standard output holds every field as `json` says; otherwise the first
// field that does not. `windows`: the run was the Windows build's.
std::string JsonMismatch(const std::vector<JsonField>& json, const std::string& out, bool windows);

// One write request as it reached the board's side, and when (microseconds on any clock).
struct TimedWrite {
    uint64_t timeUs = 0;
    std::vector<uint8_t> bytes;
};

// The smallest pauses the board saw, in microseconds: from EnterBootloader to the first SetBlockIndex,
// from a block's last chunk to the next SetBlockIndex, and between any two writes. UINT64_MAX where
// the run had no such pair.
struct BoardPacing {
    uint64_t enterToFirstBlock = UINT64_MAX;
    uint64_t blockToNextIndex = UINT64_MAX;
    uint64_t betweenWrites = UINT64_MAX;
};
BoardPacing PacingOf(const std::vector<TimedWrite>& writes);

// The pacing on one line, in milliseconds.
std::string PacingText(const BoardPacing& pacing);

// Empty when the board saw at least 1000, 55 and 5 ms, less `slackUs`; otherwise the first shortfall.
std::string PacingMismatch(const BoardPacing& pacing, uint64_t slackUs);

// One interrupt OUT report as the kernel's USB monitor saw it reach the device: when its transfer
// completed (microseconds) and its first bytes (the monitor shows up to 32).
struct MonitoredReport {
    uint64_t timeUs = 0;
    std::vector<uint8_t> bytes;
};

// The interrupt OUT reports in a usbmon text log (usbmon.rst's format), in the order they completed.
std::vector<MonitoredReport> OutReportsFromUsbmon(const std::string& text);

// The data writes among them (report 0x14), with the bytes written.
std::vector<TimedWrite> WritesOf(const std::vector<MonitoredReport>& reports);

// Read and write requests that reached the chip more than `slackUs` before the data write ahead of
// them had left the bus (at 50 kHz: start, address, the bytes, stop; plus `writeStretchUs`).
int RequestsMetBusyChip(const std::vector<MonitoredReport>& reports, uint64_t slackUs, uint64_t writeStretchUs = 0);

// Empty when the two streams are the same bytes; otherwise their first differing line, each side
// quoted with its control bytes escaped (a "\r" before the line end included) or "(end)" past its
// last line: `stream, line N: expected "...", got "..."`, with `wantAs` and `gotAs` for the two words.
std::string StreamDifference(const std::string& stream, const std::string& want, const std::string& got,
                             const char* wantAs = "expected", const char* gotAs = "got");

// Adds `more` (when not empty) to a "; "-separated list of differences.
void AddDifference(std::string& differences, const std::string& more);

// Empty when both streams and the status are as the table says; otherwise the differences (the
// first of each stream). `windows` as for JsonMismatch.
std::string ScenarioStreamsMismatch(const RunScenario& scenario, const std::string& out, const std::string& err,
                                    int status, bool windows = false);

// Empty when the run matched; otherwise its differences (the first of each stream), on one line. `flash` is the board's
// whole flash after the run; null when there was no bridge to hold one.
// For vornic-info's scenarios the standard output is compared with `json` (JsonMismatch, `windows`
// as there).
std::string ScenarioMismatch(const RunScenario& scenario, const std::string& out, const std::string& err, int status,
                             const std::vector<uint8_t>* flash, bool windows = false);
