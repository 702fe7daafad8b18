#pragma once
// A station that keeps going takes each unit as it is plugged in. The library has no hot-plug
// callback, so the listing is looked at again and again: a bridge is new when its slot was empty at
// the last look, or held another device. A slot whose unit the station is working on is its
// thread's alone (the unit goes and comes back with its power cycle) until the thread lets it go.
#include "bridge/bridge.h"

#include <map>
#include <set>
#include <string>
#include <vector>

class Arrivals {
public:
    // The bridges in `now` that came since the last look, in the listing's order.
    std::vector<BridgeListing> Look(const std::vector<BridgeListing>& now);

    // The slot is the station's from now on, until Release.
    void Hold(const std::string& slot);

    // Its unit's thread has ended with `path` in the slot as that unit ("" when what the slot holds
    // now is not that unit: a new one at the next look).
    void Release(const std::string& slot, const std::string& path);

private:
    std::set<std::string> held_;
    std::map<std::string, std::string> seen_;  // slot -> the device path it held at the last look
};
