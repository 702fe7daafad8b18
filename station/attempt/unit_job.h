#pragma once
// What the station gives a unit's thread: the unit as it was listed, the images, the version rule's
// allowances, how long to wait for its power cycle, and where its events and records go.
#include "bridge/bridge.h"
#include "station/attempt/version_rule.h"
#include "station/images/station_images.h"
#include "station/record/log_recorder.h"
#include "station/unit/event_queue.h"
#include "station/unit/unit_state.h"

#include <cstddef>
#include <cstdint>

struct UnitJob {
    size_t number = 0;
    BridgeListing listing;
    const StationImages* images = nullptr;
    bool serialTrusted = false;   // its serial tells it from every other attached bridge
    bool updatedEarlier = false;  // a unit of its serial was updated earlier in this run (serialTrusted);
                                  // `allowed` then writes it again on the image's version only with --again
    VersionAllowances allowed;
    uint32_t confirmWindowMs = 0;  // how long to wait for its power cycle after the update; 0: not at all
    int bootloaderRetries = 0;     // updates again when it comes back in its bootloader
    EventQueue* events = nullptr;
    LogRecorder* recorder = nullptr;  // null: no log
};

// The unit as the station knows it before its attempt begins: what its listing tells.
inline UnitState StartingState(const UnitJob& job)
{
    UnitState state;
    state.number = job.number;
    state.slot = job.listing.slot;
    state.hasSerial = job.listing.hasSerial;
    state.serial = job.listing.serial;
    state.serialTellsApart = job.serialTrusted;
    return state;
}
