#include "app/run_exits.h"

#include "bridge/bridge.h"
#include "console/pause.h"
#include "console/run_environment.h"

#include <cstdio>

int FailRun(const char* message)
{
    std::fputs(message, stderr);
    CloseBridge();
    PauseBeforeExit();
    return -1;
}

int FailRunAtOnce(const char* message)
{
    std::fputs(message, stderr);
    CloseBridge();
    if (ConsoleIsOursAlone(RunConsole()))
        PauseBeforeExit();
    return -1;
}
