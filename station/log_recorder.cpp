/*
 * Appends unit records under one lock; after the first failed append the stop path hears LogFailed
 * once, and every later record is refused.
 */
#include "station/log_recorder.h"

#include "station/stop_request.h"

bool LogRecorder::Record(const UnitState& unit)
{
    const std::lock_guard<std::mutex> held(mutex_);
    if (failed_)
        return false;
    if (log_.Append(LogRecord(log_.Format(), context_, unit)))
        return true;
    failed_ = true;
    OnStopEvent(StopEvent::LogFailed);
    return false;
}

bool LogRecorder::Failed()
{
    const std::lock_guard<std::mutex> held(mutex_);
    return failed_;
}
