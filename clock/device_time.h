#pragma once
// Time the emulated unit spends, beside the tool's own waits (clock/wait.h, which also reads the
// clock): it is never recorded as one of the tool's waits.
#include "clock/wait.h"

#include <cstdint>

// The device keeps the host waiting (a request held until the chip is free). Virtual clock: the
// clock moves on. Real clock: sleeps.
void PassDeviceTimeUs(uint64_t us);

// One 1 ms USB frame carrying a report between the host and the in-process face. Virtual clock: the
// clock moves on by 1 ms. Real clock: nothing, since real time passes by itself.
void PassReportFrame();
