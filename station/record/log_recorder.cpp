/*
 * Keeps the log's records in order under one mutex: every write first drains kept_, so a record
 * that failed is never overtaken by a later one.
 */
#include "station/record/log_recorder.h"

bool LogRecorder::WriteKept()
{
    size_t written = 0;
    // Stops at the first failure: with three kept and the second refused, the first is erased and
    // two stay, still in order.
    while (written < kept_.size() && log_.AppendRecord(kept_[written]))
        ++written;
    kept_.erase(kept_.begin(), kept_.begin() + static_cast<long>(written));
    return kept_.empty();
}

bool LogRecorder::AppendAfterKept(const std::string& record)
{
    // Short-circuits: while any record stays kept, the new one is not even tried.
    return WriteKept() && log_.AppendRecord(record);
}

bool LogRecorder::Record(const UnitState& unit)
{
    const std::lock_guard<std::mutex> held(mutex_);
    const std::string record = LogRecord(log_.Format(), context_, unit);
    if (AppendAfterKept(record))
        return true;
    kept_.push_back(record);
    return false;
}

bool LogRecorder::RecordNow(const UnitState& unit)
{
    const std::lock_guard<std::mutex> held(mutex_);
    return AppendAfterKept(LogRecord(log_.Format(), context_, unit));
}

bool LogRecorder::RetryKept()
{
    const std::lock_guard<std::mutex> held(mutex_);
    return WriteKept();
}

bool LogRecorder::TryRetryKept(size_t* left)
{
    // Never blocks: if a unit thread holds the mutex, this returns false and *left is not touched.
    const std::unique_lock<std::mutex> held(mutex_, std::try_to_lock);
    if (!held.owns_lock())
        return false;
    WriteKept();
    *left = kept_.size();
    return true;
}

size_t LogRecorder::Kept()
{
    const std::lock_guard<std::mutex> held(mutex_);
    return kept_.size();
}

bool LogRecorder::SaveKept(const std::string& path)
{
    const std::lock_guard<std::mutex> held(mutex_);
    AttemptLog beside(path, log_.Format());
    std::string text;
    for (const std::string& record : kept_)
        text += record;
    // All kept records go in one append, after the header when that file is new or empty; on
    // failure kept_ is left whole.
    if (!beside.AppendRecord(text))
        return false;
    kept_.clear();
    return true;
}

std::vector<std::string> LogRecorder::KeptRecords()
{
    const std::lock_guard<std::mutex> held(mutex_);
    return kept_;
}
