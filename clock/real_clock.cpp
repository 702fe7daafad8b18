#include "clock/device_time.h"
#include "clock/wait.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

thread_local WaitOvershoot g_overshoot;

void SleepUntil(std::chrono::steady_clock::time_point deadline)
{
    // A sleep may end a little early on some systems (a timer tick rounds it); sleeping again for
    // what is left makes every pause last at least what it says.
    using std::chrono::steady_clock;
    for (steady_clock::time_point now = steady_clock::now(); now < deadline; now = steady_clock::now())
        std::this_thread::sleep_for(deadline - now);
}

}  // namespace

void WaitMs(uint32_t ms)
{
    using namespace std::chrono;
    const steady_clock::time_point deadline = steady_clock::now() + milliseconds(ms);
    SleepUntil(deadline);
    const auto over = static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now() - deadline).count());
    g_overshoot.totalUs += over;
    g_overshoot.longestUs = std::max(g_overshoot.longestUs, over);
}

WaitOvershoot ThreadWaitOvershoot()
{
    return g_overshoot;
}

uint64_t NowMs()
{
    return NowUs() / 1000;
}

uint64_t NowUs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

void PassDeviceTimeUs(uint64_t us)
{
    SleepUntil(std::chrono::steady_clock::now() + std::chrono::microseconds(us));
}

void PassReportFrame()
{
    using namespace std::chrono;
    const steady_clock::time_point now = steady_clock::now();
    SleepUntil(time_point_cast<milliseconds>(now) + milliseconds(1));
}
