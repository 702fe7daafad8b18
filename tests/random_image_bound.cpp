#include "tests/random_image_bound.h"

#include "update/image_short_text.h"
#include "update/image_text.h"
#include "update/image_wide_text.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

namespace {

// How many of the 256 byte values fall in each class the text rules look at.
constexpr double kTextBytes = 231;  // all but NUL to ACK, SO to SUB, FS to US and DEL
constexpr double kWordBytes = 223;  // text bytes that are no blank, line end or control but ESC
constexpr double kAsciiLetters = 26, kDigits = 10, kMessagePunctuation = 15;  // ( " ' [ : . , ; ! ? ) ] - / _
constexpr double kBlanks = 2, kLineEnds = 2;                                  // space, TAB; CR, LF
constexpr double kPaddingValues = 26;  // a trailing run of these is left out of short text: no text byte, or 0xFF

// A short text of `content(m)` for m bytes, perhaps after UTF-8's byte-order mark and followed by a
// run of one padding value.
template <typename Content> double WithPadding(size_t size, Content content)
{
    double p = 0;
    for (const size_t mark : {size_t{0}, size_t{3}}) {
        if (mark > size)
            continue;
        const double marked = std::pow(256.0, -static_cast<double>(mark));
        p += marked * content(size - mark);
        // Terms under a millionth of a millionth of the first no longer count.
        for (size_t k = 1; k <= 6 && mark + k <= size; ++k)
            p +=
                marked * kPaddingValues / 256 * std::pow(256.0, -static_cast<double>(k - 1)) * content(size - mark - k);
    }
    return p;
}

// Every byte may stand in a message, each run of letters is in one case or capitalised, letters
// are at least half of what is not blank, and there are at least 8 bytes.
double ShortMessageContent(size_t m)
{
    if (m < 8)
        return 0;
    enum Case { kNone, kLower, kOneUpper, kCapitalised, kUpper };
    // (case, letters - half of what is not blank, clamped) -> weight; a message needs it at 0 or more.
    const int most = static_cast<int>(m);
    std::map<std::tuple<int, int>, double> now{{{kNone, 0}, 1.0}}, next;
    for (size_t i = 0; i < m; ++i) {
        next.clear();
        for (const auto& [state, weight] : now) {
            const auto [c, lead] = state;
            const auto add = [&next, w = weight, lead = lead, most](int to, int change, double n) {
                next[{to, std::max(-most, std::min(most, lead + change))}] += w * n / 256;
            };
            // A letter counts +1 against a half, anything else visible -1 (in halves: +1, -1).
            if (c == kNone || c == kLower || c == kOneUpper || c == kCapitalised)
                add(c == kNone || c == kLower ? kLower : kCapitalised, 1, kAsciiLetters);
            if (c == kNone || c == kOneUpper || c == kUpper)
                add(c == kNone ? kOneUpper : kUpper, 1, kAsciiLetters);
            add(kNone, -1, kDigits + kMessagePunctuation);
            add(kNone, 0, kBlanks + kLineEnds);
        }
        now.swap(next);
    }
    double p = 0;
    for (const auto& [state, weight] : now)
        p += std::get<1>(state) >= 0 ? weight : 0;
    return p;
}

// Words of word bytes separated by blanks, each line closed by a line end, two words at the least.
double LinesOfWordsContent(size_t m)
{
    if (m < kLeastLinesOfWords)
        return 0;
    enum Phase { kAfterLineEnd, kIndent, kInWord, kAfterBlank, kPhases };
    // [phase][words, 0 to 2 (2 or more)]
    double now[kPhases][3] = {}, next[kPhases][3];
    now[kAfterLineEnd][0] = 1;
    const double word = kWordBytes / 256, blank = kBlanks / 256, lineEnd = kLineEnds / 256;
    for (size_t i = 0; i < m; ++i) {
        for (auto& phase : next)
            for (double& w : phase)
                w = 0;
        for (int words = 0; words < 3; ++words) {
            const int more = words < 2 ? words + 1 : 2;
            for (const int lineStart : {kAfterLineEnd, kIndent}) {
                next[kInWord][more] += now[lineStart][words] * word;
                next[kIndent][words] += now[lineStart][words] * blank;
                next[kAfterLineEnd][words] += now[lineStart][words] * lineEnd;
            }
            next[kInWord][words] += now[kInWord][words] * word;
            next[kAfterBlank][words] += now[kInWord][words] * blank;
            next[kAfterLineEnd][words] += now[kInWord][words] * lineEnd;
            next[kInWord][more] += now[kAfterBlank][words] * word;
            next[kAfterBlank][words] += now[kAfterBlank][words] * blank;
            next[kAfterLineEnd][words] += now[kAfterBlank][words] * lineEnd;
        }
        for (int phase = 0; phase < kPhases; ++phase)
            for (int words = 0; words < 3; ++words)
                now[phase][words] = next[phase][words];
    }
    return now[kAfterLineEnd][2];
}

// All text bytes before a trailing run of one value, and 256 of them at the least.
double TextBytes(size_t size)
{
    double p = 0;
    for (size_t run = 1; run <= 6 && size >= kLeastTextToTell + run; ++run)
        p += std::pow(kTextBytes / 256, static_cast<double>(size - run)) *
             std::pow(256.0, -static_cast<double>(run - 1));
    return p;
}

// At least `least` of `units` units are blanks, line ends or CJK stops (9 of 65536 values), the others
// characters: for UTF-16 (of which about 63,450 of 65,536 values are characters or a surrogate
// pair's half); summed over the binomial's terms.
double Utf16Units(size_t units, size_t least)
{
    const double spacing = 9.0 / 65536, other = 63450.0 / 65536;
    double p = 0;
    // Each binomial term in logarithms: the counts of a whole image overflow a double.
    for (size_t k = least; k <= units && k <= least + 40; ++k) {
        const double n = static_cast<double>(units), m = static_cast<double>(k);
        p += std::exp(std::lgamma(n + 1) - std::lgamma(m + 1) - std::lgamma(n - m + 1) + m * std::log(spacing) +
                      (n - m) * std::log(other));
    }
    return p;
}

// UTF-16 in either byte order (UTF-32's units are characters once in 3,900: far rarer), without a
// mark from 512 bytes, with one (1 in 65,536) from 16 bytes after it; padding not counted.
double WideText(size_t size)
{
    double p = 0;
    const size_t units = size / 2;
    if (size >= kLeastUnmarkedWideText)
        p += 2 * Utf16Units(units, (units + kWideCharactersPerSpacing - 1) / kWideCharactersPerSpacing);
    if (size >= 2 + kLeastMarkedWideText)
        p += 2 * std::pow(2.0, -16) * Utf16Units(units - 1, 1);
    return p;
}

}  // namespace

RandomImageBounds RandomImageRefusalBounds(size_t size)
{
    RandomImageBounds bounds;
    bounds.textBytes = TextBytes(size);
    if (size < 2 * kLeastTextToTell) {
        bounds.linesOfWords =
            WithPadding(size, [](size_t m) { return m < kLeastTextToTell ? LinesOfWordsContent(m) : 0; });
        bounds.shortMessage =
            WithPadding(size, [](size_t m) { return m < kLeastTextToTell ? ShortMessageContent(m) : 0; });
    }
    bounds.wideText = WideText(size);
    return bounds;
}
