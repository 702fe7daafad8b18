#pragma once
// The log file: records appended, never rewritten. Each record is written and the file closed again
// before the next, so another program can read it as soon as the attempt has ended.
#include "station/log_record.h"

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

    const std::string& Path() const { return path_; }
    LogFormat Format() const { return format_; }

private:
    std::string path_;
    LogFormat format_;
};
