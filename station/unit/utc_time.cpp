/*
 * Formats a system_clock time as UTC text in whole seconds; a fraction is dropped, so 12:34:56.789
 * becomes 12:34:56.
 */
#include "station/unit/utc_time.h"

#include <cstdio>

std::string UtcText(std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    const auto seconds = floor<std::chrono::seconds>(when);
    // floor rounds down also before 1970, so the date is the calendar day and the remainder,
    // always under 24 hours, is the time of day.
    const auto day = floor<days>(seconds);
    const year_month_day date{day};
    const hh_mm_ss<std::chrono::seconds> time{seconds - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

std::string UtcNowText()
{
    return UtcText(std::chrono::system_clock::now());
}
