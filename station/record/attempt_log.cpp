#include "station/record/attempt_log.h"

#include "station/record/file_sync.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

// Enough of the start of a file to compare its first line with a header.
constexpr std::streamsize kHeadBytes = 4096;

std::string Head(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string head(static_cast<size_t>(kHeadBytes), '\0');
    file.read(head.data(), kHeadBytes);
    head.resize(static_cast<size_t>(file.gcount()));
    return head;
}

bool StartsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

}  // namespace

LogOpenResult AttemptLog::Open()
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path_, error);
    if (std::filesystem::exists(status)) {
        if (!std::filesystem::is_regular_file(status))
            return LogOpenResult::NotWritable;
        const std::string head = Head(path_);
        if (!head.empty()) {
            const bool ours = format_ == LogFormat::Csv ? StartsWith(head, LogHeader(format_)) : head[0] == '{';
            if (!ours && format_ == LogFormat::Csv && StartsWith(head, EarlierCsvHeader()))
                return LogOpenResult::EarlierLayout;
            if (!ours)
                return LogOpenResult::OtherHeader;
            // An existing log of ours: only appended to, and checked by appending nothing.
            return Append("") ? LogOpenResult::Ready : LogOpenResult::NotWritable;
        }
    }
    return Append(LogHeader(format_)) ? LogOpenResult::Ready : LogOpenResult::NotWritable;
}

bool AttemptLog::AppendRecord(const std::string& record)
{
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path_, error);
    return Append(error || size == 0 ? LogHeader(format_) + record : record);
}

bool AttemptLog::Append(const std::string& text)
{
    // Only ever a plain file: what took the log's name during the run (a pipe, a device) could hold
    // the open, and the station with it, for good.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path_, error);
    const bool existed = std::filesystem::exists(status);
    if (existed && !std::filesystem::is_regular_file(status))
        return false;
    error.clear();
    const uintmax_t before = existed ? std::filesystem::file_size(path_, error) : 0;
    if (error)
        return false;
    std::FILE* file = std::fopen(path_.c_str(), "ab");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const bool synced = SyncToDisk(file);
    const bool closed = std::fclose(file) == 0;
    if (written && synced && closed)
        return true;
    // A record cut short (a full disk) is taken back, so that the whole one can follow later.
    if (existed)
        std::filesystem::resize_file(path_, before, error);
    else
        std::filesystem::remove(path_, error);
    return false;
}
