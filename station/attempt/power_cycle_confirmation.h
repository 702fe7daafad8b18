#pragma once
// After the update: the wait for the unit to come back from its power cycle, and what it runs then.
#include "bridge/bridge.h"
#include "station/attempt/unit_job.h"
#include "station/unit/unit_state.h"

#include <cstdint>
#include <string>

// How often an updated unit's slot is looked at while the station waits for its power cycle.
constexpr uint32_t kPowerCyclePollMs = 250;

// Waits up to the job's window for the unit to come back in its slot, and reads what it runs. Sets
// `state`'s confirmation, what it runs after its power cycle and the device that is the unit;
// `*cameBack` is that device, when one came back and was the unit. Returns the line the unit ends
// with ("" when it runs the image's version). `bridge` is open on the updated unit; it is
// closed when the unit goes, and opened on the device that comes back.
std::string ConfirmPowerCycle(Bridge& bridge, const UnitJob& job, UnitState& state, BridgeListing* cameBack);
