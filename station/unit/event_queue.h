#pragma once
// What the unit threads tell the display, in the order they told it. A thread only ever adds to the
// queue and goes on: a console that stops taking output (a selection, Ctrl-S, a full pipe) holds the
// display, never a unit's transfer.
#include "station/unit/unit_state.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

class EventQueue {
public:
    void Push(const UnitEvent& event);
    // Everything queued, waiting up to `wait` for something to come.
    std::vector<UnitEvent> Take(std::chrono::milliseconds wait);

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<UnitEvent> events_;
};
