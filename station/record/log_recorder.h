#pragma once
// The log as the unit threads write it, each its own records, one at a time: a record does not wait
// for the display, however far behind a stalled console holds it. A record the log cannot take (a
// file another program locks, a full disk, a folder gone) is kept, in order, and tried again before
// every later record and at the end; while one is kept, no board is written (an attempt's `writing`
// record cannot reach the log), and what is still kept at the end is saved beside the log.
#include "station/record/attempt_log.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

class LogRecorder {
public:
    LogRecorder(AttemptLog& log, LogContext context) : log_(log), context_(std::move(context)) {}

    // Appends the unit's record after those kept before it; false when it is kept too.
    bool Record(const UnitState& unit);

    // The same for a record that means something only once it is in the log (the `writing` record
    // before a board is touched): false, and not kept, when the log does not take it now.
    bool RecordNow(const UnitState& unit);

    // Tries the kept records again, in order; true when none is left.
    bool RetryKept();

    // How many records wait for the log.
    size_t Kept();

    // For the main thread, which must never wait on a log that hangs (a share gone quiet): the
    // kept records tried again, and how many are left, unless a unit thread is writing the log
    // now (then false, and nothing was done).
    bool TryRetryKept(size_t* left);

    // Writes the kept records to `path` (with the log's header), and forgets them; false when that
    // file could not be written either (the records stay kept).
    bool SaveKept(const std::string& path);

    // The kept records' text, in order.
    std::vector<std::string> KeptRecords();

    const AttemptLog& Log() const { return log_; }

private:
    // With mutex_ held: the kept records, then `record`; false when any is left unwritten.
    bool WriteKept();
    bool AppendAfterKept(const std::string& record);

    std::mutex mutex_;
    AttemptLog& log_;
    LogContext context_;
    std::vector<std::string> kept_;
};
