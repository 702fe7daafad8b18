#pragma once
// vornic-info's command line.
#include <string>
#include <vector>

struct InfoOptions {
    bool help = false;
    bool version = false;
    bool json = false;
    bool timing = false;
    std::string unknown;  // the first argument not understood; empty when all were
};

InfoOptions ParseInfoOptions(const std::vector<std::string>& arguments);

// The --help text, with the exit statuses.
extern const char* const kInfoUsage;
