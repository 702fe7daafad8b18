#pragma once
// The station program: its command line, the choice of units, the images, the log, one thread per
// unit, and everything it prints. Returns the exit status (station_options.h).
#include <string>
#include <vector>

int RunStation(const std::vector<std::string>& arguments);
