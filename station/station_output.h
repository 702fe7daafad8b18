#pragma once
// Where the station's plain lines go: standard output, or standard error when standard output
// carries the JSON events.
#include <cstdio>
#include <string>

struct Output {
    bool json = false;
    std::FILE* lines = stdout;

    void Line(const std::string& text) const
    {
        std::fputs(text.c_str(), lines);
        std::fflush(lines);
    }
    void Json(const std::string& text) const
    {
        if (json) {
            std::fputs(text.c_str(), stdout);
            std::fflush(stdout);
        }
    }
};
