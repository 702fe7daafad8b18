#pragma once
// What the station reads of a unit before it writes, as the updater reads it.
#include "bridge/bridge.h"
#include "station/images/station_images.h"
#include "update/preflight.h"

// Reads what the updater reads before it writes: SMBus settings, the board's state, the latch, and
// the image the latch chooses (from `images`). Stops at the first step the updater would stop at.
// `bridge` is open.
UnitReading ReadUnit(Bridge& bridge, const StationImages& images);
