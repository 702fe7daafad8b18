#pragma once
// One unit's whole attempt, on the thread that runs it: the updater's requests in the updater's
// order (open with its claim, SMBus settings, version or bootloader probe, latch, EnterBootloader,
// the transfer, ExitBootloader), with the station's image and version rules in between. It prints
// nothing: every change of the unit's state goes to `events`, and the last one is Finished.
#include "bridge/bridge.h"
#include "station/event_queue.h"
#include "station/log_recorder.h"
#include "station/station_images.h"
#include "station/version_rule.h"
#include "update/preflight.h"

#include <cstdint>

// How often a unit held by another program is tried again: until it is free, or the station is
// asked to stop.
constexpr uint32_t kInUseRetryMs = 1000;

// Reads what the updater reads before it writes: SMBus settings, the board's state, the latch, and
// the image the latch chooses (from `images`). Stops at the first step the updater would stop at.
// `bridge` is open.
UnitReading ReadUnit(Bridge& bridge, const StationImages& images);

struct UnitJob {
    size_t number = 0;
    BridgeListing listing;
    const StationImages* images = nullptr;
    VersionAllowances allowed;
    EventQueue* events = nullptr;
    LogRecorder* recorder = nullptr;  // null: no log
};

// Returns the unit's final state, also sent as the Finished event once its record is written.
UnitState UpdateUnit(const UnitJob& job);
