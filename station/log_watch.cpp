/*
 * Tells the screen and the JSON stream about records the log has not taken. Look has the recorder
 * retry them, then compares whether records still wait with what was last said, so failure and
 * recovery are each announced once per change. Finish retries at the end. If records remain, it
 * saves them to a new file beside the log or, failing that, writes them to standard error.
 */
#include "station/log_watch.h"

#include "station/display/json_events.h"
#include "station/unit/utc_time.h"

#include <cstdio>
#include <filesystem>

void LogWatch::Look()
{
    size_t left = 0;
    if (!recorder_.TryRetryKept(&left))
        return;
    waiting_ = left > 0;
    if (waiting_ && !told_) {
        display_.Message("vornic-station: cannot write the log " + Path() +
                         ": its records are kept and tried again, and no board is written until it takes "
                         "them.\n");
        out_.Json(JsonLogFailedEvent(Path()));
    } else if (!waiting_ && told_) {
        display_.Message("vornic-station: the log " + Path() + " takes records again.\n");
        out_.Json(JsonLogResumedEvent(Path()));
    }
    told_ = waiting_;
}

bool LogWatch::Finish()
{
    if (recorder_.RetryKept())
        return true;
    const size_t kept = recorder_.Kept();
    const std::string count = std::to_string(kept) + (kept == 1 ? " record" : " records");
    const std::string beside = BesideTheLog();
    if (recorder_.SaveKept(beside)) {
        out_.Line("vornic-station: " + count + " could not be written to the log " + Path() + ": they are in " +
                  beside + ".\n");
        out_.Json(JsonRecordsSavedEvent(Path(), kept, beside));
        return false;
    }
    // When the save beside the log fails as well, the records go to standard error, and the
    // event's empty file name becomes null.
    std::fprintf(stderr, "vornic-station: %s could not be written to the log %s, nor beside it: they follow here.\n",
                 count.c_str(), Path().c_str());
    for (const std::string& record : recorder_.KeptRecords())
        std::fputs(record.c_str(), stderr);
    std::fflush(stderr);
    out_.Json(JsonRecordsSavedEvent(Path(), kept, ""));
    return false;
}

std::string LogWatch::BesideTheLog() const
{
    std::string stamp;
    // Dashes and colons are dropped from the UTC time text so it can sit in a file name.
    for (const char c : UtcNowText()) {
        if (c != '-' && c != ':')
            stamp.push_back(c);
    }
    const std::filesystem::path log(Path());
    const std::string stem = log.stem().string() + "-unwritten-" + stamp;
    std::filesystem::path beside = log;
    beside.replace_filename(stem + log.extension().string());
    std::error_code error;
    // Suffixes -2 to -99 are tried while the name exists; an existence check that errors counts as
    // absent and ends the loop.
    for (int other = 2; std::filesystem::exists(beside, error) && other < 100; ++other)
        beside.replace_filename(stem + "-" + std::to_string(other) + log.extension().string());
    return beside.string();
}
