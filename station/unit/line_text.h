#pragma once
// The updater's lines end in "\n" or "\r\n"; the station shows and records them without.
#include <string>

inline std::string WithoutLineEnd(std::string line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}
