/*
 * Holds the process-wide stop level and the run counter. The level only rises until
 * ResetStopLevel, which also starts a new run so that events of an earlier run no longer count.
 */
#include "station/stop/stop_request.h"

#include <atomic>

namespace {

// Lock-free, so that a signal handler may change it.
std::atomic<int> g_level{0};
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<unsigned> g_run{0};

void RaiseTo(StopLevel level)
{
    int now = g_level.load();
    while (now < static_cast<int>(level) && !g_level.compare_exchange_weak(now, static_cast<int>(level))) {}
}

}  // namespace

void OnStopEvent(StopEvent event)
{
    switch (event) {
    case StopEvent::Interrupt: {
        int now = g_level.load();
        // Each interrupt raises the level one step, never past Abandon; a failed exchange reloads
        // now and tries again.
        while (now < static_cast<int>(StopLevel::Abandon) && !g_level.compare_exchange_weak(now, now + 1)) {}
        break;
    }
    case StopEvent::Terminate:
    case StopEvent::Quit:
        RaiseTo(StopLevel::Finish);
        break;
    case StopEvent::HangUp:
        RaiseTo(StopLevel::Abandon);
        break;
    }
}

StopLevel CurrentStopLevel()
{
    return static_cast<StopLevel>(g_level.load());
}

unsigned ResetStopLevel()
{
    g_level.store(0);
    return ++g_run;
}

void OnStopEventOfRun(unsigned run, StopEvent event)
{
    // A watcher left from an earlier run carries a stale number and changes nothing.
    if (run == g_run.load())
        OnStopEvent(event);
}
