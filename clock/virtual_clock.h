#pragma once
// Test-only view of the virtual clock: time moves only when somebody waits. Each thread has its own:
// these act on the calling thread's. A thread starts at the latest time any thread had reached.
#include <cstdint>
#include <vector>

// Sets the time back to 0 (also where threads started from now on begin) and forgets the recorded waits.
void VirtualClockReset();

// Every WaitMs call since the last reset, in order.
const std::vector<uint32_t>& VirtualClockWaits();
