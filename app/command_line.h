#pragma once
// The updater's command line. It takes no arguments: a request for help or for the version is
// answered without touching the bridge, and every other argument is ignored (a file dragged onto
// the exe in Explorer arrives as one, and the run goes on as if started without it).
#include <string>
#include <vector>

enum class CommandLineRequest { Update, Help, Version };

// The first of --help, -h, /? or --version among the arguments decides; without one, Update.
CommandLineRequest ReadCommandLine(const std::vector<std::string>& arguments);

// What --help prints.
extern const char* const kUpdaterUsage;
