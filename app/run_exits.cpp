/*
 * Failure exits: each prints to standard error and closes the bridge; they differ in when they
 * pause.
 */
#include "app/run_exits.h"

#include "app/updater_bridge.h"
#include "console/pause.h"

#include <cstdio>

int FailRun(const char* message)
{
    std::fputs(message, stderr);
    CloseBridge();
    PauseBeforeExit(stdout);
    return -1;
}

int FailRunAtOnce(const char* message)
{
    std::fputs(message, stderr);
    CloseBridge();
    PauseIfConsoleIsOursAlone(stdout);
    return -1;
}
