/*
 * Routes SIGINT, SIGTERM and SIGHUP into OnStopEvent on Linux, and keeps a pipe with no reader or
 * a closed standard stream from ending the station or catching its files. Each constructor saves
 * the disposition it replaces in a file-level sigaction, and the matching destructor puts that
 * saved one back.
 */
#include "station/stop/stop_signals.h"

#include "station/stop/stop_request.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

struct sigaction g_previousInterrupt;
struct sigaction g_previousTerminate;
struct sigaction g_previousHangUp;
struct sigaction g_previousPipe;

void OnSignal(int number)
{
    // Any other number is taken for SIGHUP, the third signal TakeOver installs this handler for.
    if (number == SIGINT)
        OnStopEvent(StopEvent::Interrupt);
    else if (number == SIGTERM)
        OnStopEvent(StopEvent::Terminate);
    else
        OnStopEvent(StopEvent::HangUp);
}

// Takes `number` over, unless it was ignored; `previous` is what it was.
void TakeOver(int number, struct sigaction* previous)
{
    // Reads the current disposition without changing it: the destructor restores it, and an
    // ignored signal is told apart here.
    sigaction(number, nullptr, previous);
    if (previous->sa_handler == SIG_IGN)
        return;
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes a read or write the signal interrupts instead of failing it with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(number, &action, nullptr);
}

}  // namespace

StopSignals::StopSignals()
{
    TakeOver(SIGINT, &g_previousInterrupt);
    TakeOver(SIGTERM, &g_previousTerminate);
    TakeOver(SIGHUP, &g_previousHangUp);
}

StopSignals::~StopSignals()
{
    sigaction(SIGINT, &g_previousInterrupt, nullptr);
    sigaction(SIGTERM, &g_previousTerminate, nullptr);
    sigaction(SIGHUP, &g_previousHangUp, nullptr);
}

ClosedOutputKeepsRunning::ClosedOutputKeepsRunning()
{
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        // Skips a descriptor that is open, or whose check failed for any reason but EBADF: only a
        // closed one is filled.
        if (fcntl(stream, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int null = open("/dev/null", O_RDWR);
        // open takes the lowest free number and the lower streams are already filled, so it
        // normally returns `stream` itself and stays open; only otherwise is it copied onto the
        // stream and its own number closed.
        if (null >= 0 && null != stream) {
            dup2(null, stream);
            close(null);
        }
    }
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // With SIGPIPE ignored, a write to a pipe with no reader fails with EPIPE instead of ending
    // the process; the disposition it replaces is kept for the destructor.
    sigaction(SIGPIPE, &ignore, &g_previousPipe);
}

ClosedOutputKeepsRunning::~ClosedOutputKeepsRunning()
{
    sigaction(SIGPIPE, &g_previousPipe, nullptr);
}
