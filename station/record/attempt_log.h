#pragma once
// The log file: records appended, never rewritten. Each record is written, synced to the disk and the
// file closed again before the next, so another program can read it as soon as it is told of the
// attempt, and a power cut cannot take back what the station has shown.
#include "station/record/log_record.h"

#include <string>

enum class LogOpenResult {
    Ready,
    OtherHeader,    // an existing log whose first line is not ours: another file, or another layout
    EarlierLayout,  // a log of an earlier vornic-station, without the confirmation columns
    NotWritable,    // it cannot be created or appended to (a read-only folder, a full disk)
};

class AttemptLog {
public:
    AttemptLog(std::string path, LogFormat format) : path_(std::move(path)), format_(format) {}

    // Checks the file, and writes the header to a new or empty one.
    LogOpenResult Open();

    // Appends `text` whole; false when it could not be written.
    bool Append(const std::string& text);

    // Appends a record, after the header when the file is gone or empty (deleted or emptied while
    // the station ran: the next run would refuse a log without it).
    bool AppendRecord(const std::string& record);

    const std::string& Path() const { return path_; }
    LogFormat Format() const { return format_; }

private:
    std::string path_;
    LogFormat format_;
};
