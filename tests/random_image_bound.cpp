#include "tests/random_image_bound.h"

#include <array>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

namespace {

// How many of the 256 byte values fall in each class the text rules look at.
constexpr double kAsciiLetters = 26, kDigits = 10, kMessagePunctuation = 15;  // ( " ' [ : . , ; ! ? ) ] - / _
constexpr double kBlanks = 2, kLineEnds = 3;                                  // space, TAB; CR, LF, FF
constexpr double kAsciiPunctuation = 32;  // printable ASCII that is no letter, digit or space
constexpr double kWideLetters = 73;       // Windows-1252 letters above 0x7F
constexpr double kWideSymbols = 50;       // the rest it assigns above 0x7F

// A file whose content is `content(m)` for m bytes, after `prefix` fixed bytes and followed by
// any number of trailing Ctrl-Z bytes (of `unit` bytes each).
template <typename Content> double WithCtrlZ(size_t size, size_t prefix, size_t unit, Content content)
{
    double p = 0;
    // Terms under a millionth of a millionth of the first no longer count.
    for (size_t k = 0; std::pow(256.0, static_cast<double>(k * unit)) <= 1e12 && prefix + k * unit <= size; ++k)
        p += std::pow(256.0, -static_cast<double>(prefix + k * unit)) * content(size - prefix - k * unit);
    return p;
}

// Every byte may stand in a message, each run of letters is in one case or capitalised, letters
// are at least half of what is not blank, and there are at least 8 bytes.
double ShortMessageContent(size_t m)
{
    if (m < 8 || m >= 32)
        return 0;
    enum Case { kNone, kLower, kOneUpper, kCapitalised, kUpper };
    // (case, letters, blanks) -> weight
    std::map<std::tuple<int, size_t, size_t>, double> now{{{kNone, 0, 0}, 1.0}}, next;
    for (size_t i = 0; i < m; ++i) {
        next.clear();
        for (const auto& [state, weight] : now) {
            const auto [c, letters, blanks] = state;
            const auto add = [&next, w = weight, letters = letters, blanks = blanks](int to, size_t l, size_t b,
                                                                                     double n) {
                next[{to, letters + l, blanks + b}] += w * n / 256;
            };
            if (c == kNone || c == kLower || c == kOneUpper || c == kCapitalised)
                add(c == kNone || c == kLower ? kLower : kCapitalised, 1, 0, kAsciiLetters);  // lower case
            if (c == kNone || c == kOneUpper || c == kUpper)
                add(c == kNone ? kOneUpper : kUpper, 1, 0, kAsciiLetters);  // upper case
            add(kNone, 0, 0, kDigits + kMessagePunctuation);
            add(kNone, 0, 1, kBlanks + kLineEnds);
        }
        now.swap(next);
    }
    double p = 0;
    for (const auto& [state, weight] : now)
        p += 2 * std::get<1>(state) >= m - std::get<2>(state) ? weight : 0;
    return p;
}

// Every byte is ASCII text or assigned in Windows-1252, every character above 0x7F stands beside
// an ASCII letter or digit (or, a letter, between blanks; a symbol, beside one), they are at most a
// quarter of what is not blank, and there is a blank. Letters are not counted.
double CodePageContent(size_t m)
{
    if (m < 32)
        return 0;
    constexpr size_t kAlnum = 0, kBlank = 1, kLineEnd = 2, kWideLetter = 4, kWideSymbol = 5, kClasses = 6;
    const std::array<double, kClasses> count = {2 * kAsciiLetters + kDigits, kBlanks,      kLineEnds,
                                                kAsciiPunctuation,           kWideLetters, kWideSymbols};
    constexpr size_t kNothing = 0, kAlnumAfter = 1, kAlnumOrSpaceAfter = 2, kNeeds = 3;
    const auto isSpace = [](size_t c) { return c == kBlank || c == kLineEnd; };
    // (previous class, what it needs of this one, a blank seen, 3 x wide - other visible + m)
    const size_t leads = 4 * m + 1;
    const auto at = [leads](size_t previous, size_t need, size_t blank, size_t lead) {
        return ((previous * kNeeds + need) * 2 + blank) * leads + lead;
    };
    std::vector<double> now(kClasses * kNeeds * 2 * leads, 0.0), next(now.size());
    now[at(kBlank, kNothing, 0, m)] = 1;
    for (size_t i = 0; i < m; ++i) {
        std::fill(next.begin(), next.end(), 0.0);
        for (size_t previous = 0; previous < kClasses; ++previous) {
            for (size_t need = 0; need < kNeeds; ++need) {
                for (size_t blank = 0; blank < 2; ++blank) {
                    for (size_t lead = m - i; lead <= m + 3 * i; ++lead) {
                        const double w = now[at(previous, need, blank, lead)];
                        if (w == 0)
                            continue;
                        for (size_t c = 0; c < kClasses; ++c) {
                            if ((need == kAlnumAfter && c != kAlnum) ||
                                (need == kAlnumOrSpaceAfter && c != kAlnum && !isSpace(c)))
                                continue;
                            size_t needs = kNothing;
                            if (c == kWideLetter)
                                needs = previous == kAlnum  ? kNothing
                                        : isSpace(previous) ? kAlnumOrSpaceAfter
                                                            : kAlnumAfter;
                            if (c == kWideSymbol)
                                needs = previous == kAlnum || isSpace(previous) ? kNothing : kAlnumOrSpaceAfter;
                            const bool wide = c == kWideLetter || c == kWideSymbol;
                            const size_t to = isSpace(c) ? lead : wide ? lead + 3 : lead - 1;
                            next[at(c, needs, blank | (c == kBlank), to)] += w * count[c] / 256;
                        }
                    }
                }
            }
        }
        now.swap(next);
    }
    double p = 0;
    for (size_t previous = 0; previous < kClasses; ++previous)
        for (size_t need = 0; need < kNeeds; ++need)
            for (size_t lead = 0; lead <= m; ++lead)
                p += need == kAlnumAfter ? 0 : now[at(previous, need, 1, lead)];
    return p;
}

// Every unit is a character of everyday scripts (a high surrogate and any low one after it
// counted as one), those outside ASCII are at most half of what is not blank, and there are a blank
// and a line end among them; in either byte order.
double UnmarkedUtf16Content(size_t m)
{
    if (m < 32 || m % 2 != 0)
        return 0;
    const double units = 65536;
    const double blank = kBlanks / units, lineEnd = kLineEnds / units, ascii = 99 / units - blank - lineEnd;
    const double wide = 46132 / units, pair = 1024 / units * 1024 / units;
    // Over units read: (visible ASCII characters less the others + n, blank seen, line end seen),
    // the last three layers kept.
    const size_t n = m / 2, leads = 2 * n + 1;
    const auto at = [](size_t lead, size_t b, size_t l) { return (lead * 2 + b) * 2 + l; };
    std::array<std::vector<double>, 3> f;
    for (auto& layer : f)
        layer.assign(leads * 4, 0.0);
    f[0][at(n, 0, 0)] = 1;
    for (size_t i = 0; i < n; ++i) {
        std::vector<double>& now = f[i % 3];
        std::vector<double>& next = f[(i + 1) % 3];
        std::vector<double>& after = f[(i + 2) % 3];
        for (size_t lead = 0; lead < leads; ++lead) {
            for (size_t b = 0; b < 2; ++b) {
                for (size_t l = 0; l < 2; ++l) {
                    const double w = now[at(lead, b, l)];
                    if (w == 0)
                        continue;
                    next[at(lead, 1, l)] += w * blank;
                    next[at(lead, b, 1)] += w * lineEnd;
                    next[at(lead + 1, b, l)] += w * ascii;
                    next[at(lead - 1, b, l)] += w * wide;
                    if (i + 2 <= n)
                        after[at(lead - 1, b, l)] += w * pair;
                }
            }
        }
        if (i + 1 < n)
            std::fill(now.begin(), now.end(), 0.0);  // becomes the layer two units on
    }
    double p = 0;
    for (size_t lead = n; lead < leads; ++lead)
        p += f[n % 3][at(lead, 1, 1)];
    // The other way in: a HEX or S-record line first, ':' or 'S' and a digit then 8 hex digits at
    // the least, after any blank lines.
    const double record = 2 * std::pow(22 / units, 9) / units / (1 - 5 / units);
    return 2 * (p + record);
}

constexpr size_t kLongestCodePageTabled = 512, kLongestUtf16Tabled = 4096;

}  // namespace

RandomImageBounds RandomImageRefusalBounds(size_t size)
{
    RandomImageBounds bounds;
    // Past the sizes tabled, their first bytes bound the rest: each of them must be text, a code
    // page's (222 of 256 values) or UTF-16's (at least every other unit a character's first: 47255
    // of 65536 values), whatever follows.
    bounds.codePageText = size > kLongestCodePageTabled ? std::pow(222.0 / 256, kLongestCodePageTabled)
                                                        : WithCtrlZ(size, 0, 1, CodePageContent);
    bounds.unmarkedUtf16 = size > kLongestUtf16Tabled ? 2 * std::pow(47255.0 / 65536, kLongestUtf16Tabled / 4)
                                                      : WithCtrlZ(size, 0, 2, UnmarkedUtf16Content);
    // With no byte-order mark, or UTF-8's (3 bytes) or UTF-16's (2 bytes, then units of two).
    bounds.shortMessage = WithCtrlZ(size, 0, 1, ShortMessageContent) + WithCtrlZ(size, 3, 1, ShortMessageContent) +
                          2 * WithCtrlZ(size, 2, 2, [](size_t m) {
                              return m % 2 == 0 && m < 32
                                         ? ShortMessageContent(m / 2) * std::pow(256.0, -0.5 * static_cast<double>(m))
                                         : 0;
                          });
    return bounds;
}
