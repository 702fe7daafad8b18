#pragma once
// One whole run of vornic-info with these arguments (argv without the program name). Returns the
// exit status: 0, 1 (usage), 2 (no bridge), 3 (a bridge not opened or not set up).
#include <string>
#include <vector>

int RunInfo(const std::vector<std::string>& arguments);
