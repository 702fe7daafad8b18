#pragma once
// One whole run of the tool, from the banner to the exit status (0, or -1 after any failure).
#include <string>
#include <vector>

int RunUpdater();

// The program: answers --help or --version (command_line.h), or runs the update. The exit status.
int RunUpdaterProgram(const std::vector<std::string>& arguments);
