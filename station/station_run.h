#pragma once
// The station program: its command line, the choice of units, the images, the log and the question,
// then the run of its units (units_run.h). Returns the exit status (station_options.h).
#include <string>
#include <vector>

int RunStation(const std::vector<std::string>& arguments);
