#pragma once
// The units' lines: plain, one per change, or on a terminal one row per slot rewritten in place,
// with what must stay (an instruction, a result, a stop) above the rows.
#include "station/display/live_lines.h"
#include "station/display/live_terminal.h"
#include "station/station_output.h"
#include "station/unit/unit_state.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>

class Display {
public:
    Display(const Output& out, const LiveTerminal& terminal);

    void Event(const UnitEvent& event);
    // A unit's line that is no event of its own (one plugged in, one left alone).
    void UnitLine(const std::string& slot, const std::string& line);
    void Message(const std::string& text);
    void Counts(const std::string& text);

private:
    size_t RowOf(const std::string& slot);

    const Output& out_;
    std::optional<LiveLines> live_;
    std::map<std::string, size_t> rows_;  // slot -> its row, 1, 2, ... in the order they came
};
