/*
 * Closing prompt that waits for one key, with earlier typed input dropped first.
 */
#include "console/pause.h"

#include "console/run_environment.h"

void PauseBeforeExit(std::FILE* prompt)
{
    DiscardTypedInput();
    std::fputs("Press any key to exit.\n", prompt);
    // Flushed so the prompt shows before getchar blocks.
    std::fflush(prompt);
    std::getchar();
}

void PauseIfConsoleIsOursAlone(std::FILE* prompt)
{
    if (ConsoleIsOursAlone(RunConsole()))
        PauseBeforeExit(prompt);
}
