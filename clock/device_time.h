#pragma once
// Time the emulated unit spends, beside the tool's own waits (clock/wait.h, which also reads the
// clock): it is never recorded as one of the tool's waits.
#include "clock/wait.h"

#include <cstdint>

// The device keeps the host waiting (a request held until the chip is free). Virtual clock: the
// clock moves on. Real clock: sleeps.
void PassDeviceTimeUs(uint64_t us);

// A report between the host and the in-process face waits for the next 1 ms USB frame, as it does
// on the chip's interrupt endpoints: at most one report each way per frame. The clock moves on (or
// sleeps) to the start of the next whole millisecond.
void PassReportFrame();
