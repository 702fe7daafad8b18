#pragma once
// Opening a unit's bridge for its attempt: a bridge another program holds is waited for, and one
// that cannot be opened yet is tried again for a while.
#include "bridge/bridge.h"
#include "bridge/cause.h"

#include <cstdint>
#include <functional>

// How often a unit held by another program is tried again: until it is free, or the station is
// asked to stop.
constexpr uint32_t kInUseRetryMs = 1000;
// How long a bridge that cannot be opened is tried again before the attempt fails. A node is listed
// a moment before its user may open it (on Linux, udev gives it to plugdev after it appears: well
// under a second on an idle PC, seconds on a busy one), and a unit just plugged in is often opened in
// that moment. A bridge that stays closed to us (no permission) costs this much once.
constexpr uint32_t kOpenTriesForMs = 5000;
constexpr uint32_t kOpenTryEveryMs = 250;

// Opens `bridge` on `listing`. Returns 0, or Bridge::Open's failure once kOpenTriesForMs have
// passed; kBridgeInUse when the station was asked to stop while another program held the unit.
// `inUse` is called once, when another program is first found holding it.
int OpenUnit(Bridge& bridge, const BridgeListing& listing, const std::function<void()>& inUse);

// The cause of OpenUnit's failure `opened`, for the updater's line.
Cause OpenCause(int opened, const Bridge& bridge);
