#pragma once
// With --json, standard output carries one JSON object a line, one per event, for a program that
// supervises the station; the plain lines go to standard error. Each returns the line with its end.
#include "station/images/station_images.h"
#include "station/stop/stop_request.h"
#include "station/unit/unit_state.h"

#include <string>
#include <vector>

// The start: the program, its version, and both images as they were read.
std::string JsonStartEvent(const StationImages& images);

// One change of one unit's state.
std::string JsonUnitEvent(const UnitEvent& event);

// The station was asked to stop.
std::string JsonStopEvent(StopLevel level);

// The log could not be written: the records that follow go to standard error.
std::string JsonLogFailedEvent(const std::string& path);

// The log takes records again: those it had not taken are in it now.
std::string JsonLogResumedEvent(const std::string& path);

// At the end, `count` records the log never took: saved in `file`, or ("") shown on standard error.
std::string JsonRecordsSavedEvent(const std::string& path, size_t count, const std::string& file);

// The end: the exit status and the counts.
std::string JsonEndEvent(int status, const std::vector<UnitState>& units);
