#include "clock/virtual_clock.h"
#include "clock/device_time.h"
#include "clock/wait.h"

namespace {
// Each thread keeps its own time, as each unit driven from a thread of its own keeps its own: one
// unit's pauses never move another's clock. A new thread starts at 0.
thread_local uint64_t g_nowUs = 0;
thread_local std::vector<uint32_t> g_waits;
}  // namespace

void WaitMs(uint32_t ms)
{
    g_waits.push_back(ms);
    g_nowUs += static_cast<uint64_t>(ms) * 1000;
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
    g_nowUs += us;
}

void PassReportFrame()
{
    g_nowUs = (g_nowUs / 1000 + 1) * 1000;
}

void VirtualClockReset()
{
    g_nowUs = 0;
    g_waits.clear();
}

const std::vector<uint32_t>& VirtualClockWaits()
{
    return g_waits;
}
