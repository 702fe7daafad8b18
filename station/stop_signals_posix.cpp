/*
 * Sends SIGINT, SIGTERM and SIGHUP to OnStopEvent while a StopSignals lives: the constructor
 * installs one handler for all three and saves each previous disposition in its own global, which
 * the destructor puts back.
 */
#include "station/stop_signals.h"

#include "station/stop_request.h"

#include <csignal>

namespace {

struct sigaction g_previousInterrupt;
struct sigaction g_previousTerminate;
struct sigaction g_previousHangUp;

void OnSignal(int number)
{
    // Anything but SIGINT or SIGTERM is taken for SIGHUP, the third signal installed here.
    if (number == SIGINT)
        OnStopEvent(StopEvent::Interrupt);
    else if (number == SIGTERM)
        OnStopEvent(StopEvent::Terminate);
    else
        OnStopEvent(StopEvent::HangUp);
}

}  // namespace

StopSignals::StopSignals()
{
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &g_previousInterrupt);
    sigaction(SIGTERM, &action, &g_previousTerminate);
    sigaction(SIGHUP, &action, &g_previousHangUp);
}

StopSignals::~StopSignals()
{
    sigaction(SIGINT, &g_previousInterrupt, nullptr);
    sigaction(SIGTERM, &g_previousTerminate, nullptr);
    sigaction(SIGHUP, &g_previousHangUp, nullptr);
}
