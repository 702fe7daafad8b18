/*
 * The run's failure exits and closing pause: each failure prints its message to standard error,
 * closes the bridge, then waits always or only when the console is the run's own.
 */
#include "app/console.h"

#include "app/run_environment.h"
#include "bridge/bridge.h"

#include <cstdio>

void PauseBeforeExit()
{
    // Keys typed earlier are dropped so they cannot end the pause at once.
    DiscardTypedInput();
    std::fputs("Press any key to exit.\n", stdout);
    std::fflush(stdout);
    std::getchar();
}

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
