#include "clock/virtual_clock.h"
#include "clock/device_time.h"
#include "clock/wait.h"

#include <atomic>

namespace {
// Each thread keeps its own time, as each unit driven from a thread of its own keeps its own: one
// unit's pauses never move another's clock. A new thread starts at the latest time any thread has
// reached: it cannot begin before what happened before it was started.
std::atomic<uint64_t> g_latestUs{0};
thread_local uint64_t g_nowUs = g_latestUs.load();
thread_local std::vector<uint32_t> g_waits;

void MoveOn(uint64_t us)
{
    g_nowUs += us;
    uint64_t latest = g_latestUs.load();
    while (latest < g_nowUs && !g_latestUs.compare_exchange_weak(latest, g_nowUs)) {}
}
}  // namespace

void WaitMs(uint32_t ms)
{
    g_waits.push_back(ms);
    MoveOn(static_cast<uint64_t>(ms) * 1000);
}

WaitOvershoot ThreadWaitOvershoot()
{
    return {};  // a virtual wait lasts exactly what it asks
}

uint64_t NowMs()
{
    return g_nowUs / 1000;
}

uint64_t NowUs()
{
    return g_nowUs;
}

void PassDeviceTimeUs(uint64_t us)
{
    MoveOn(us);
}

void PassReportFrame()
{
    MoveOn((g_nowUs / 1000 + 1) * 1000 - g_nowUs);
}

void VirtualClockReset()
{
    g_nowUs = 0;
    g_latestUs = 0;
    g_waits.clear();
}

const std::vector<uint32_t>& VirtualClockWaits()
{
    return g_waits;
}
