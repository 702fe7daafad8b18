#include "console/pause.h"

#include "console/run_environment.h"

#include <cstdio>

void PauseBeforeExit()
{
    DiscardTypedInput();
    std::fputs("Press any key to exit.\n", stdout);
    std::fflush(stdout);
    std::getchar();
}
