/*
 * Sends each unit line either to plain output or, on an in-place terminal, to a per-slot row of
 * LiveLines, with lines that must stay printed above the rows.
 */
#include "station/station_display.h"

#include "station/display/unit_lines.h"
#include "station/unit/line_text.h"

Display::Display(const Output& out, const LiveTerminal& terminal) : out_(out)
{
    if (terminal.InPlace())
        live_.emplace(terminal.Columns());
}

void Display::Event(const UnitEvent& event)
{
    const std::string line = UnitEventLine(event);
    if (!live_) {
        out_.Line(line);
        return;
    }
    // Lines for awaiting a power cycle and for finished are both printed above the rows and also
    // set in the slot's row.
    const bool stays = event.kind == UnitEventKind::AwaitingPowerCycle || event.kind == UnitEventKind::Finished;
    if (stays)
        out_.Line(live_->Above(line));
    out_.Line(live_->SetRow(RowOf(event.state.slot), WithoutLineEnd(line)));
}

void Display::UnitLine(const std::string& slot, const std::string& line)
{
    out_.Line(live_ ? live_->SetRow(RowOf(slot), WithoutLineEnd(line)) : line);
}

void Display::Message(const std::string& text)
{
    out_.Line(live_ ? live_->Above(text) : text);
}

void Display::Counts(const std::string& text)
{
    out_.Line(live_ ? live_->SetCounts(WithoutLineEnd(text)) : text);
}

size_t Display::RowOf(const std::string& slot)
{
    // emplace leaves an existing slot's row as it is: slots A, B, A get rows 1, 2, 1.
    const auto row = rows_.emplace(slot, rows_.size() + 1);
    return row.first->second;
}
