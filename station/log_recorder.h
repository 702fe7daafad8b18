#pragma once
// The log as the unit threads write it, each its own record as its attempt ends, one at a time: a
// record does not wait for the display, however far behind a stalled console holds it. Once a record
// cannot be written the log counts as failed: the stop path is told at once, so no new update starts
// without its record, and no later record is tried.
#include "station/attempt_log.h"

#include <mutex>
#include <utility>

class LogRecorder {
public:
    LogRecorder(AttemptLog& log, LogContext context) : log_(log), context_(std::move(context)) {}

    // Appends the unit's record; false when it is not in the log (the program shows it instead).
    bool Record(const UnitState& unit);

    bool Failed();
    const LogContext& Context() const { return context_; }
    const AttemptLog& Log() const { return log_; }

private:
    std::mutex mutex_;
    AttemptLog& log_;
    LogContext context_;
    bool failed_ = false;
};
