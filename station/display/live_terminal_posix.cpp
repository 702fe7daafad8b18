/*
 * Draws in place only when the output is a terminal and TERM is set and not dumb, taking the width
 * from TIOCGWINSZ when it reports a nonzero column count.
 */
#include "station/display/live_terminal.h"

#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

LiveTerminal::LiveTerminal(std::FILE* output)
{
    const int fd = fileno(output);
    const char* term = std::getenv("TERM");
    inPlace_ = isatty(fd) == 1 && term != nullptr && std::strcmp(term, "dumb") != 0;
    winsize size = {};
    if (inPlace_ && ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        columns_ = size.ws_col;
}

LiveTerminal::~LiveTerminal() = default;
