#pragma once
// The time of day in UTC for the log: records from stations in several time zones, or from either
// side of a change to summer time, sort and compare as they are.
#include <chrono>
#include <string>

// "2025-01-31T12:34:56Z"
std::string UtcText(std::chrono::system_clock::time_point when);

// UtcText of now.
std::string UtcNowText();
