/*
 * Starts one thread per unit, each running UpdateUnit on a job kept in jobs_, and keeps the latest
 * state of every unit by its number; the destructor joins every thread, so it waits until all
 * attempts are over.
 */
#include "station/unit_threads.h"

#include "station/attempt/power_cycle_watch.h"
#include "station/attempt/unit_update.h"

UnitThreads::~UnitThreads()
{
    for (std::thread& thread : threads_)
        thread.join();
}

void UnitThreads::Start(const BridgeListing& listing, const std::vector<BridgeListing>& attached, bool updatedEarlier)
{
    // Seconds to milliseconds: a 30 s window gives 30000.
    const uint32_t windowMs = options_.confirmWindowS * 1000;
    VersionAllowances allowed = options_.allowed;
    // For a unit updated earlier, reinstalling the image's version follows options_.again instead
    // of the usual allowance.
    if (updatedEarlier)
        allowed.reinstall = options_.again;
    jobs_.push_back({units_.size() + 1, listing, &images_, SerialTellsApart(listing, attached), updatedEarlier, allowed,
                     windowMs, options_.bootloaderRetries, &events_, &recorder_});
    // The number is units_.size() + 1 taken before this push, so unit n sits at units_[n - 1], the
    // index Ended and Attempted use.
    units_.push_back(StartingState(jobs_.back()));
    threads_.emplace_back([job = &jobs_.back()] { UpdateUnit(*job); });
    ++running_;
}

void UnitThreads::Ended(const UnitState& state)
{
    // Only a last attempt lowers running_; Attempted replaces the state and leaves the count
    // alone.
    units_[state.number - 1] = state;
    --running_;
}
