#pragma once
// Which of the attached bridges the station takes: those named by slot or serial, or all of them.
// A serial is only a hint (a batch of chips may share one, or have none), so a name that fits more
// than one bridge is refused rather than guessed, and so is a name that fits none.
#include "bridge/bridge.h"

#include <cstddef>
#include <string>
#include <vector>

struct UnitChoiceRequest {
    std::vector<std::string> slots;
    std::vector<std::string> serials;
    bool all = false;
};

struct UnitChoice {
    bool refused = false;
    std::string reason;           // for a refusal: one line, without its line end
    std::vector<size_t> indices;  // into the listing, in listing order, each once
};

// Nothing is sent to any bridge: the choice is made from the listing alone.
UnitChoice ChooseUnits(const std::vector<BridgeListing>& attached, const UnitChoiceRequest& request);

// "1-1 (serial 0001), 2-1 (no serial)": the attached bridges as a refusal names them.
std::string AttachedList(const std::vector<BridgeListing>& attached);

// For a station that keeps going: whether a bridge just plugged in is one it takes. Every one when
// no slot or serial was named; else one in a named slot, or one with a named serial that no other
// bridge in `now` shares.
bool ChosenArrival(const BridgeListing& bridge, const UnitChoiceRequest& request,
                   const std::vector<BridgeListing>& now);
