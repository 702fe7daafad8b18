#include "update/image_wide_text.h"

#include "update/image_text.h"

#include <algorithm>
#include <string>

namespace {

struct WideEncoding {
    size_t unitBytes;  // 2 or 4
    bool bigEndian;
};

constexpr WideEncoding kUtf32Le{4, false}, kUtf32Be{4, true}, kUtf16Le{2, false}, kUtf16Be{2, true};

uint32_t UnitAt(const uint8_t* at, WideEncoding encoding)
{
    if (encoding.unitBytes == 2)
        return encoding.bigEndian ? uint32_t{at[0]} << 8 | at[1] : uint32_t{at[1]} << 8 | at[0];
    return encoding.bigEndian ? uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3]
                              : uint32_t{at[3]} << 24 | uint32_t{at[2]} << 16 | uint32_t{at[1]} << 8 | at[0];
}

bool IsSurrogate(uint32_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

// The text of `bytes` in `encoding`: its characters (a surrogate pair counted as one), the blanks
// and line ends among them, and the first of them as ASCII (others as 0x80) to tell its kind.
struct WideText {
    size_t bytes = 0;
    size_t characters = 0;
    size_t spacing = 0;
    size_t lineFeeds = 0;
    std::string head;
};

// False when a unit is no text character. A last unit cut short (a file cut at an odd length) and
// a trailing run of one unit that is no character (NUL or Ctrl-Z padding) are left out. Binary is
// turned away at its first unit that is no character, however long the file; so is text shorter
// than `least` bytes unless it is blank lines alone, before its padding is read.
bool Decode(const uint8_t* bytes, size_t size, WideEncoding encoding, size_t least, WideText& text)
{
    const size_t unit = encoding.unitBytes;
    const size_t units = size / unit;
    const auto unitAt = [&](size_t i) { return UnitAt(bytes + i * unit, encoding); };
    // The character at unit `i`, a surrogate pair read as one; `next` is the unit after it.
    const auto characterAt = [&](size_t i, size_t& next) {
        const uint32_t c = unitAt(i);
        next = i + 1;
        if (unit == 2 && c >= 0xD800 && c <= 0xDBFF && i + 1 < units) {
            const uint32_t low = unitAt(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                next = i + 2;
                return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            }
        }
        return c;
    };
    size_t i = 0;
    for (size_t next = 0; i < units; i = next) {
        const uint32_t c = characterAt(i, next);
        if (!IsWideTextCharacter(c))
            break;
        ++text.characters;
        text.spacing += IsWideSpacing(c);
        text.lineFeeds += c == '\n';
    }
    text.bytes = i * unit;
    if (text.bytes < least && text.spacing < text.characters)
        return false;
    for (const uint32_t padding = i < units ? unitAt(i) : 0; i < units; ++i)
        if (unitAt(i) != padding)
            return false;
    if (text.characters == 0)
        return false;
    for (size_t at = 0, next = 0; at < text.bytes / unit && text.head.size() < 1024; at = next) {
        const uint32_t c = characterAt(at, next);
        text.head += c < 0x80 ? static_cast<char>(c) : '\x80';
    }
    return true;
}

}  // namespace

bool IsWideTextCharacter(uint32_t c)
{
    if (c < 0x20)
        return IsTextByte(static_cast<uint8_t>(c));
    if (c >= 0x7F && c <= 0x9F)
        return false;
    return c <= 0x10FFFF && !IsSurrogate(c) && !(c >= 0xFDD0 && c <= 0xFDEF) && (c & 0xFFFE) != 0xFFFE;
}

bool IsWideSpacing(uint32_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x3000 || c == 0x3001 || c == 0x3002 ||
           c == 0xFF0C || c == 0xFF0E;
}

const char* WideTextKind(const uint8_t* bytes, size_t size)
{
    struct Mark {
        const char* bytes;
        size_t length;
        WideEncoding encoding;
    };
    // UTF-32 LE's mark begins with UTF-16 LE's, so it is looked for first.
    const Mark marks[] = {{"\xFF\xFE\0\0", 4, kUtf32Le},
                          {"\0\0\xFE\xFF", 4, kUtf32Be},
                          {"\xFF\xFE", 2, kUtf16Le},
                          {"\xFE\xFF", 2, kUtf16Be}};
    for (const Mark& mark : marks) {
        if (size < mark.length || !std::equal(bytes, bytes + mark.length, reinterpret_cast<const uint8_t*>(mark.bytes)))
            continue;
        WideText text;
        const bool decoded = Decode(bytes + mark.length, size - mark.length, mark.encoding, kLeastMarkedWideText, text);
        if (decoded && text.bytes >= kLeastMarkedWideText && text.spacing > 0 &&
            text.spacing * kMarkedWideCharactersPerSpacing >= text.characters)
            return KindOfText(text.head.data(), text.head.size());
        if ((decoded || size == mark.length) && text.spacing == text.characters)
            return "a text file";  // a mark and blank lines alone
    }
    for (const WideEncoding encoding : {kUtf32Le, kUtf32Be, kUtf16Le, kUtf16Be}) {
        WideText text;
        if (Decode(bytes, size, encoding, kLeastUnmarkedWideText, text) && text.bytes >= kLeastUnmarkedWideText &&
            text.spacing * kWideCharactersPerSpacing >= text.characters &&
            text.lineFeeds * kWideCharactersPerLineFeed >= text.characters)
            return KindOfText(text.head.data(), text.head.size());
    }
    return nullptr;
}
