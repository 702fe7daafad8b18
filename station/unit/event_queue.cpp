/*
 * Passes unit events to the display under one mutex: Push appends and wakes a waiter, and Take
 * hands over and empties the whole queue at once.
 */
#include "station/unit/event_queue.h"

void EventQueue::Push(const UnitEvent& event)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
    }
    arrived_.notify_one();
}

std::vector<UnitEvent> EventQueue::Take(std::chrono::milliseconds wait)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate covers spurious wakeups; when the wait times out the returned vector is empty.
    arrived_.wait_for(lock, wait, [this] { return !events_.empty(); });
    std::vector<UnitEvent> taken(events_.begin(), events_.end());
    events_.clear();
    return taken;
}
