#pragma once
// The lines in place on a terminal: one row per unit, rewritten as its state changes, and a row of
// counts below them; what must stay on screen (an instruction, a result, a stop) goes above the rows
// and scrolls away with the rest. Returns the bytes to write (ANSI cursor movement), nothing printed.
#include <cstddef>
#include <string>
#include <vector>

class LiveLines {
public:
    // `width`: the terminal's columns; a row is cut to fit one, so that the rows stay where they are.
    explicit LiveLines(size_t width) : width_(width < 20 ? 20 : width) {}

    // Unit `number`'s row (1, 2, ...) now says `text` (without line end); a new number adds a row.
    std::string SetRow(size_t number, const std::string& text);

    // The row below the units.
    std::string SetCounts(const std::string& text);

    // `text` (whole lines, with their ends) above the rows, where it stays.
    std::string Above(const std::string& text);

private:
    // Moves to the first row and writes every row again.
    std::string Redraw(size_t drawnBefore);
    std::string Fitted(const std::string& text) const;
    size_t Drawn() const { return rows_.size() + (counts_.empty() ? 0 : 1); }

    size_t width_;
    std::vector<std::string> rows_;
    std::string counts_;
};
