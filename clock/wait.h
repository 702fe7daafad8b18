#pragma once
// The one seam for time. The tool's pauses and the bridge's response time-outs all go
// through here: the shipped program sleeps for real, tests link a virtual clock instead.
#include <cstdint>

// Blocks for at least `ms` milliseconds.
void WaitMs(uint32_t ms);

// Milliseconds since an arbitrary start; never goes backwards.
uint64_t NowMs();

// The same clock in microseconds.
uint64_t NowUs();

// How far the calling thread's WaitMs calls have run past what they asked, since the thread began:
// the sum and the longest, in microseconds (none on the virtual clock). A pause is never shortened
// to make up for it; this only measures it.
struct WaitOvershoot {
    uint64_t totalUs = 0;
    uint64_t longestUs = 0;
};
WaitOvershoot ThreadWaitOvershoot();
