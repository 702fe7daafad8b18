#pragma once
// The station's run once its units, its images and its log are settled: a thread per unit, their
// events shown as they come, each stop told, and, for a station that keeps going, each unit plugged
// in taken. Returns the exit status (station_options.h).
#include "bridge/bridge.h"
#include "station/choice/station_options.h"
#include "station/images/station_images.h"
#include "station/record/attempt_log.h"
#include "station/station_output.h"

#include <vector>

// `run` is the stop path's number for this run; `chosen` the units to update, unless the station
// keeps going, which takes the units of `attached` as they come.
int UpdateUnits(unsigned run, const std::vector<BridgeListing>& attached, const std::vector<BridgeListing>& chosen,
                const StationImages& images, const StationOptions& options, AttemptLog& log, const Output& out);
