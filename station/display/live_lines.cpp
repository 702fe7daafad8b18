#include "station/display/live_lines.h"

namespace {

const char* const kClearLine = "\x1b[2K";

// Back to the start of the line `rows` lines up.
std::string Up(size_t rows)
{
    return rows == 0 ? "\r" : "\x1b[" + std::to_string(rows) + "F";
}

}  // namespace

std::string LiveLines::Fitted(const std::string& text) const
{
    // One column is kept free: a line that fills the last column moves some terminals to the next.
    if (text.size() < width_)
        return text;
    size_t cut = width_ - 1;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;  // never inside a UTF-8 character
    return text.substr(0, cut);
}

std::string LiveLines::Redraw(size_t drawnBefore)
{
    std::string bytes = drawnBefore == 0 ? "" : Up(drawnBefore);
    for (const std::string& row : rows_)
        bytes += kClearLine + Fitted(row) + "\n";
    if (!counts_.empty())
        bytes += kClearLine + Fitted(counts_) + "\n";
    return bytes;
}

std::string LiveLines::SetRow(size_t number, const std::string& text)
{
    const size_t drawn = Drawn();
    if (rows_.size() < number)
        rows_.resize(number);
    rows_[number - 1] = text;
    return Redraw(drawn);
}

std::string LiveLines::SetCounts(const std::string& text)
{
    const size_t drawn = Drawn();
    counts_ = text;
    return Redraw(drawn);
}

std::string LiveLines::Above(const std::string& text)
{
    const size_t drawn = Drawn();
    // Clear from the first row down, write the text where the rows were, and the rows below it.
    std::string bytes = drawn == 0 ? "" : Up(drawn) + "\x1b[J";
    return bytes + text + Redraw(0);
}
