#pragma once
// One unit's whole attempt, on the thread that runs it: the updater's requests in the updater's
// order (open with its claim, SMBus settings, version or bootloader probe, latch, EnterBootloader,
// the transfer, ExitBootloader), with the station's image and version rules in between. It prints
// nothing: every change of the unit's state goes to `events`, and the last one is Finished.
#include "bridge/bridge.h"
#include "station/attempt/version_rule.h"
#include "station/images/station_images.h"
#include "station/record/log_recorder.h"
#include "station/unit/event_queue.h"
#include "update/preflight.h"

#include <cstdint>

// How often a unit held by another program is tried again: until it is free, or the station is
// asked to stop.
constexpr uint32_t kInUseRetryMs = 1000;

// How often an updated unit's slot is looked at while the station waits for its power cycle.
constexpr uint32_t kPowerCyclePollMs = 250;

// How long a bridge that cannot be opened is tried again before the attempt fails. A node is listed
// a moment before its user may open it (on Linux, udev gives it to plugdev after it appears: well
// under a second on an idle PC, seconds on a busy one), and a unit just plugged in is often opened in
// that moment. A bridge that stays closed to us (no permission) costs this much once.
constexpr uint32_t kOpenTriesForMs = 5000;
constexpr uint32_t kOpenTryEveryMs = 250;

// Reads what the updater reads before it writes: SMBus settings, the board's state, the latch, and
// the image the latch chooses (from `images`). Stops at the first step the updater would stop at.
// `bridge` is open.
UnitReading ReadUnit(Bridge& bridge, const StationImages& images);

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

// Returns the unit's final state, also sent as the Finished event once its record is written. A
// board that came back in its bootloader is updated again, up to `bootloaderRetries` times: each
// attempt has its own record and Finished event, all but the last with `again` set.
UnitState UpdateUnit(const UnitJob& job);
