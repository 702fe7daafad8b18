#pragma once
// One unit's whole attempt, on the thread that runs it: the updater's requests in the updater's
// order (open with its claim, SMBus settings, version or bootloader probe, latch, EnterBootloader,
// the transfer, ExitBootloader), with the station's image and version rules in between. It prints
// nothing: every change of the unit's state goes to `events`, and the last one is Finished.
#include "station/attempt/unit_job.h"
#include "station/unit/unit_state.h"

// Returns the unit's final state, also sent as the Finished event once its record is written. A
// board that came back in its bootloader is updated again, up to `bootloaderRetries` times: each
// attempt has its own record and Finished event, all but the last with `again` set.
UnitState UpdateUnit(const UnitJob& job);
