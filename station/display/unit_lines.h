#pragma once
// The station's plain lines: one per change of a unit's state, the lines about the station as a
// whole, and the closing table with its counts. Each returns the text with its line end; the
// program prints it.
#include "bridge/bridge.h"
#include "station/images/station_images.h"
#include "station/stop/stop_request.h"
#include "station/unit/unit_state.h"

#include <string>
#include <vector>

// How many units ended each way.
struct UnitCounts {
    int updated = 0;
    int upToDate = 0;
    int newer = 0;
    int failed = 0;
    int abandoned = 0;
    int notStarted = 0;
    int inUse = 0;
    int confirmed = 0;     // of the updated: came back running the image's version
    int notConfirmed = 0;  // of the updated: came back otherwise, or did not come back
    int sameVersion = 0;   // of the updated: ran the image's version before and after (--reinstall)
};

UnitCounts CountResults(const std::vector<UnitState>& units);

// "DATA.bin (variant 1): FW version 1.5, 600 bytes, 2 blocks, SHA-256 ...", or why it cannot be used.
std::string ImageLine(const StationImage& image);

// The line for one event of one unit.
std::string UnitEventLine(const UnitEvent& event);

// What the station says, while units update, when it watches the quit key (quit_key.h).
inline constexpr const char* kQuitKeyLine = "Press Q to stop once the running updates finish.\n";

// What the station says when it is asked to stop, at each level.
std::string StopLine(StopLevel level);

// The closing table, one row per unit in the order they were chosen, and the counts.
std::string SummaryTable(const std::vector<UnitState>& units);

// The running counts a station that keeps going shows: units done well, failed, and left alone.
// `confirming`: whether updated units are confirmed (then only confirmed ones count as done, and
// those written again on the version they ran are counted apart).
std::string RunningCounts(const std::vector<UnitState>& units, bool confirming);

// What a station that keeps going does with a bridge just plugged in: takes it, or leaves it because
// it was not chosen.
enum class Arrival { Taken, NotChosen };
std::string ArrivalLine(const BridgeListing& bridge, Arrival arrival);
