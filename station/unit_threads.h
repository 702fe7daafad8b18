#pragma once
// The units being updated: a thread each, started as they are chosen or, when the station keeps
// going, as they are plugged in.
#include "bridge/bridge.h"
#include "station/attempt/unit_job.h"
#include "station/choice/station_options.h"
#include "station/images/station_images.h"
#include "station/record/log_recorder.h"
#include "station/unit/event_queue.h"
#include "station/unit/unit_state.h"

#include <cstddef>
#include <deque>
#include <thread>
#include <vector>

class UnitThreads {
public:
    UnitThreads(const StationImages& images, const StationOptions& options, EventQueue& events, LogRecorder& recorder)
        : images_(images), options_(options), events_(events), recorder_(recorder)
    {
    }
    ~UnitThreads();
    UnitThreads(const UnitThreads&) = delete;
    UnitThreads& operator=(const UnitThreads&) = delete;

    // `updatedEarlier`: a unit of its serial was updated earlier in this run; such a unit is written
    // again on the image's version only with --again.
    void Start(const BridgeListing& listing, const std::vector<BridgeListing>& attached, bool updatedEarlier = false);
    // Its last attempt is over.
    void Ended(const UnitState& state);
    // One of its attempts is over, and another follows.
    void Attempted(const UnitState& state) { units_[state.number - 1] = state; }

    size_t Running() const { return running_; }
    const std::vector<UnitState>& Units() const { return units_; }

private:
    const StationImages& images_;
    const StationOptions& options_;
    EventQueue& events_;
    LogRecorder& recorder_;
    std::vector<UnitState> units_;
    std::deque<UnitJob> jobs_;  // a deque: a job stays where it is while its thread reads it
    std::vector<std::thread> threads_;
    size_t running_ = 0;
};
