/*
 * Reads standard input on a detached thread until a quit line, end of input or a read error, then
 * raises Quit for the run it was started for.
 */
#include "station/stop/supervisor_input.h"

#include "station/stop/stop_request.h"

#include <cstdio>
#include <cstring>
#include <thread>

bool IsQuitLine(const char* line)
{
    // Only the text before the first CR or LF counts: "quit\r\n" gives length 4 and matches,
    // "quits\n" gives 5 and does not.
    const size_t length = std::strcspn(line, "\r\n");
    return length == 4 && std::strncmp(line, "quit", 4) == 0;
}

void WatchSupervisorInput(unsigned run)
{
    std::thread([run] {
        char line[256];
        while (std::fgets(line, sizeof line, stdin) != nullptr) {
            if (IsQuitLine(line))
                break;
        }
        OnStopEventOfRun(run, StopEvent::Quit);
    }).detach();
}
