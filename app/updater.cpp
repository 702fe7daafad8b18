#include "app/updater.h"

#include "app/command_line.h"
#include "app/device_check.h"
#include "app/update_run.h"
#include "console/pause.h"

#include <cstdio>

int RunUpdater()
{
    UnitReading read;
    if (StartAndCheckDevice(read) != 0)
        return -1;
    return RunUpdate(read);
}

int RunUpdaterProgram(const std::vector<std::string>& arguments)
{
    const CommandLineRequest request = ReadCommandLine(arguments);
    if (request == CommandLineRequest::Update)
        return RunUpdater();
    std::fputs(request == CommandLineRequest::Help ? kUpdaterUsage : "vornic-update " VORNIC_VERSION "\n", stdout);
    // A window that closes with the run (a shortcut that passes --help) waits, so the text can be read.
    PauseIfConsoleIsOursAlone(stdout);
    return 0;
}
