#include "update/image_text.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace {

bool At(const uint8_t* bytes, size_t size, size_t offset, std::string_view text)
{
    return size >= offset + text.size() && std::memcmp(bytes + offset, text.data(), text.size()) == 0;
}

// Text is decoded into its ASCII projection: every character outside ASCII stands as one byte, 0x81
// for a letter and 0x80 for anything else, so that the kind of text and the shape of its words can
// be told whatever its encoding.
constexpr char kWideSymbol = '\x80';
constexpr char kWideLetter = '\x81';

bool IsAsciiText(uint32_t c)
{
    return (c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Characters outside ASCII that text of everyday scripts holds: letters, punctuation and symbols;
// never a control character, a surrogate alone or a noncharacter.
bool IsWideText(uint32_t c)
{
    const struct {
        uint32_t from, to;
    } ranges[] = {
        {0x00A0, 0x07FF},     // Latin, Greek, Cyrillic, Armenian, Hebrew, Arabic
        {0x0900, 0x0DFF},     // Indic scripts
        {0x0E00, 0x0E7F},     // Thai
        {0x1E00, 0x1FFF},     // Latin and Greek extended
        {0x2000, 0x2BFF},     // punctuation, currency, arrows, mathematical and technical symbols, boxes
        {0x3000, 0x30FF},     // CJK punctuation, kana
        {0x3400, 0x4DBF},     // CJK extension A
        {0x4E00, 0x9FFF},     // CJK
        {0xAC00, 0xD7A3},     // Hangul
        {0xFF00, 0xFFEF},     // full-width forms
        {0x10000, 0x10FFFD},  // beyond the basic plane (emoji among them)
    };
    return std::any_of(std::begin(ranges), std::end(ranges), [c](const auto& r) { return c >= r.from && c <= r.to; });
}

// Punctuation, currency, arrows and other symbols among the characters above; the rest are letters
// (or marks and digits of their scripts, which stand inside words as letters do).
bool IsWideSymbol(uint32_t c)
{
    return (c >= 0x00A0 && c <= 0x00BF) || c == 0x00D7 || c == 0x00F7 || (c >= 0x2000 && c <= 0x2BFF) ||
           (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFF0F) || c >= 0x10000;
}

void Append(uint32_t c, std::string& ascii)
{
    ascii += c < 0x80 ? static_cast<char>(c) : IsWideSymbol(c) ? kWideSymbol : kWideLetter;
}

// Well-formed UTF-8 (ASCII included): no overlong form, no surrogate, nothing past U+10FFFF.
bool DecodeUtf8(const uint8_t* bytes, size_t size, std::string& ascii)
{
    for (size_t i = 0; i < size;) {
        const uint8_t lead = bytes[i];
        if (lead < 0x80) {
            if (!IsAsciiText(lead))
                return false;
            ascii += static_cast<char>(lead);
            ++i;
            continue;
        }
        const size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                              : lead >= 0xE0 && lead <= 0xEF ? 3
                              : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                             : 0;
        if (length == 0 || i + length > size)
            return false;
        uint32_t c = lead & (0xFF >> (length + 1));
        for (size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
            c = c << 6 | (bytes[i + k] & 0x3F);
        }
        const uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || !IsWideText(c))
            return false;
        Append(c, ascii);
        i += length;
    }
    return true;
}

// UTF-16 after its byte-order mark; characters outside ASCII must be of everyday scripts (a random
// 16-bit value is a character far too often to trust the mark alone).
bool DecodeUtf16(const uint8_t* bytes, size_t size, bool bigEndian, std::string& ascii)
{
    const auto unit = [&](size_t i) -> uint32_t {
        return bigEndian ? uint32_t{bytes[i]} << 8 | bytes[i + 1] : uint32_t{bytes[i + 1]} << 8 | bytes[i];
    };
    if (size % 2 != 0)
        return false;
    for (size_t i = 0; i < size; i += 2) {
        uint32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 4 <= size && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        }
        if (!(c < 0x80 ? IsAsciiText(c) : IsWideText(c)))
            return false;
        Append(c, ascii);
    }
    return true;
}

struct Text {
    std::string ascii;        // the ASCII projection
    size_t contentBytes = 0;  // the bytes that hold characters: no byte-order mark, no trailing Ctrl-Z
};

// An editor's trailing Ctrl-Z (end-of-file) characters, one byte or one UTF-16 unit each.
size_t EndBeforeCtrlZ(const uint8_t* bytes, size_t begin, size_t end, std::string_view ctrlZ)
{
    while (end >= begin + ctrlZ.size() && At(bytes, end, end - ctrlZ.size(), ctrlZ))
        end -= ctrlZ.size();
    return end;
}

// True when every byte of the file is text that announces or needs no other encoding: UTF-8 (ASCII
// among it) with or without a byte-order mark, or UTF-16 with one.
bool DecodeMarkedText(const uint8_t* bytes, size_t size, Text& text)
{
    const bool utf16le = At(bytes, size, 0, "\xFF\xFE");
    const bool utf16be = At(bytes, size, 0, "\xFE\xFF");
    const size_t begin = utf16le || utf16be ? 2 : At(bytes, size, 0, "\xEF\xBB\xBF") ? 3 : 0;
    const size_t end = EndBeforeCtrlZ(bytes, begin, size,
                                      utf16le   ? std::string_view("\x1A\0", 2)
                                      : utf16be ? std::string_view("\0\x1A", 2)
                                                : std::string_view("\x1A"));
    text.contentBytes = end - begin;
    if (text.contentBytes == 0)
        return false;
    return utf16le || utf16be ? DecodeUtf16(bytes + begin, end - begin, utf16be, text.ascii)
                              : DecodeUtf8(bytes + begin, end - begin, text.ascii);
}

// An 8-bit code page of Western and Central European text (Windows-1252 and its neighbours, ISO
// 8859): ASCII text, and every byte above 0x7F that such a code page prints. Letters are told from
// punctuation and symbols as Windows-1252 has them.
bool DecodeCodePage(const uint8_t* bytes, size_t size, std::string& ascii)
{
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = bytes[i];
        if (b < 0x80) {
            if (!IsAsciiText(b))
                return false;
            ascii += static_cast<char>(b);
            continue;
        }
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D)  // unassigned in Windows-1252
            return false;
        const bool letter = (b >= 0xC0 && b != 0xD7 && b != 0xF7) || b == 0x83 || b == 0x8A || b == 0x8C || b == 0x8E ||
                            b == 0x9A || b == 0x9C || b == 0x9E || b == 0x9F || b == 0xAA || b == 0xB5 || b == 0xBA;
        ascii += letter ? kWideLetter : kWideSymbol;
    }
    return true;
}

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n' || c == '\f';
}

bool IsWide(char c)
{
    return c == kWideLetter || c == kWideSymbol;
}

// What makes text of words and lines rather than bytes that happen to be printable (a format
// string, a table of month names): it has blanks between its words, and letters are at least half
// of what is not blank. Text that no byte-order mark announces must show more of it.
struct TextShape {
    bool lineEnds;          // it has line ends too
    size_t widePerVisible;  // characters outside ASCII are at most one in this many of what is not blank
    // Every character outside ASCII stands as the accented letters and the punctuation of a European
    // language do: inside or beside a word of ASCII letters or a number, a letter alone between
    // blanks ("à"), a symbol beside a blank ("5 €.").
    bool wideBesideAscii;
};
constexpr TextShape kMarkedText = {false, 1, false};
constexpr TextShape kUnmarkedUtf16 = {true, 2, false};
constexpr TextShape kCodePageText = {false, 4, true};

bool MakesWordsAndLines(std::string_view t, const TextShape& shape)
{
    size_t blanks = 0, lineEnds = 0, letters = 0, wide = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (IsBlank(c) || IsLineEnd(c)) {
            blanks += IsBlank(c);
            lineEnds += IsLineEnd(c);
            continue;
        }
        letters += IsAsciiLetter(c) || c == kWideLetter;
        wide += IsWide(c);
        if (shape.wideBesideAscii && IsWide(c)) {
            const char before = i > 0 ? t[i - 1] : ' ';
            const char after = i + 1 < t.size() ? t[i + 1] : ' ';
            const auto isWordOrNumber = [](char n) { return IsAsciiLetter(n) || IsDigit(n); };
            const auto isSpace = [](char n) { return IsBlank(n) || IsLineEnd(n); };
            const bool besideWord = isWordOrNumber(before) || isWordOrNumber(after);
            const bool alone = c == kWideLetter ? isSpace(before) && isSpace(after) : isSpace(before) || isSpace(after);
            if (!besideWord && !alone)
                return false;
        }
    }
    const size_t visible = t.size() - blanks - lineEnds;
    return blanks > 0 && (lineEnds > 0 || !shape.lineEnds) && 2 * letters >= visible &&
           wide * shape.widePerVisible <= visible;
}

// Text in an 8-bit code page: the few characters above 0x7F stand in words of ASCII letters.
bool DecodeCodePageText(const uint8_t* bytes, size_t size, Text& text)
{
    const size_t end = EndBeforeCtrlZ(bytes, 0, size, "\x1A");
    text.ascii.clear();
    text.contentBytes = end;
    return end >= kLeastTextToTell && DecodeCodePage(bytes, end, text.ascii) &&
           MakesWordsAndLines(text.ascii, kCodePageText);
}

// A short message is told by its words alone, so every one of them must look like a word: letters
// in one case (or capitalised), or digits, joined by a dot, a hyphen, a slash, an apostrophe or an
// underscore ("DATA.bin", "HTTP/1.1"), perhaps in brackets or quotes and followed by punctuation
// ("404:", "denied."). Words are separated by single spaces on one line, at least one of them has
// this many letters, and letters are at least half of the characters.
constexpr size_t kLeastLettersOfAWord = 4;
constexpr size_t kLeastShortMessage = 8;

bool IsWordPart(std::string_view part)
{
    if (part.empty())
        return false;
    if (std::all_of(part.begin(), part.end(), IsDigit))
        return true;
    if (!std::all_of(part.begin(), part.end(), IsAsciiLetter))
        return false;
    const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
    const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    return std::all_of(part.begin() + 1, part.end(), lower) || std::all_of(part.begin(), part.end(), upper);
}

bool IsMessageWord(std::string_view token, size_t& longestLetters)
{
    const std::string_view opening = "(\"'[", closing = ":.,;!?)\"']", joining = ".-/'_";
    while (!token.empty() && opening.find(token.front()) != std::string_view::npos)
        token.remove_prefix(1);
    while (!token.empty() && closing.find(token.back()) != std::string_view::npos)
        token.remove_suffix(1);
    if (token.empty())
        return false;
    for (size_t from = 0;;) {
        const size_t to = std::min(token.size(), token.find_first_of(joining, from));
        const std::string_view part = token.substr(from, to - from);
        if (!IsWordPart(part))
            return false;
        if (IsAsciiLetter(part[0]))
            longestLetters = std::max(longestLetters, part.size());
        if (to == token.size())
            return true;
        from = to + 1;
    }
}

bool IsShortMessage(std::string_view t)
{
    const size_t first = t.find_first_not_of(" \t\r\n\f");
    if (first == std::string_view::npos)
        return false;
    t = t.substr(first, t.find_last_not_of(" \t\r\n\f") + 1 - first);
    if (t.size() < kLeastShortMessage)
        return false;
    size_t longestLetters = 0, letters = 0, spaces = 0;
    for (size_t from = 0;;) {
        const size_t to = std::min(t.size(), t.find(' ', from));
        if (!IsMessageWord(t.substr(from, to - from), longestLetters))
            return false;
        if (to == t.size())
            break;
        ++spaces;
        from = to + 1;
    }
    letters = static_cast<size_t>(std::count_if(t.begin(), t.end(), IsAsciiLetter));
    return longestLetters >= kLeastLettersOfAWord && 2 * letters >= t.size() - spaces;
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The line is `lead` characters, then at least `leastDigits` hex digits, then a line end (or, when
// `endMayClose`, the end of the text).
bool IsRecordLine(std::string_view text, size_t lead, size_t leastDigits, bool endMayClose)
{
    size_t at = lead;
    while (at < text.size() && IsHexDigit(text[at]))
        ++at;
    return at - lead >= leastDigits && (at < text.size() ? text[at] == '\r' || text[at] == '\n' : endMayClose);
}

// The shortest records: ":00000001FF" (Intel HEX end of file) and "S9030000FC" (S-record end).
bool IsIntelHexLine(std::string_view text, bool endMayClose)
{
    return !text.empty() && text[0] == ':' && IsRecordLine(text, 1, 10, endMayClose);
}

bool IsSRecordLine(std::string_view text, bool endMayClose)
{
    return text.size() >= 2 && text[0] == 'S' && text[1] >= '0' && text[1] <= '9' &&
           IsRecordLine(text, 2, 8, endMayClose);
}

// A HEX file's or an S-record file's first line, after any blank lines.
bool StartsWithRecord(std::string_view t)
{
    t.remove_prefix(std::min(t.size(), t.find_first_not_of(" \t\r\n\f")));
    return IsIntelHexLine(t, false) || IsSRecordLine(t, false);
}

// UTF-16 of either byte order without its byte-order mark, as programs that write wide characters
// straight to a file leave it. With nothing to announce it, it must be mostly ASCII and show the
// blanks and line ends of text, or the strict lines of a HEX file: 16-bit tables of small values are
// every other byte zero too, and ASCII text read as UTF-16 is all ideographs.
bool DecodeUnmarkedUtf16(const uint8_t* bytes, size_t size, Text& text)
{
    for (const bool bigEndian : {false, true}) {
        const size_t end =
            EndBeforeCtrlZ(bytes, 0, size, bigEndian ? std::string_view("\0\x1A", 2) : std::string_view("\x1A\0", 2));
        text.ascii.clear();
        text.contentBytes = end;
        if (end < kLeastTextToTell || !DecodeUtf16(bytes, end, bigEndian, text.ascii))
            continue;
        if (MakesWordsAndLines(text.ascii, kUnmarkedUtf16) || StartsWithRecord(text.ascii))
            return true;
    }
    return false;
}

std::string Lowered(std::string_view text)
{
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lowered;
}

// What a text is, from its first characters after any blank lines; null when it is too short to
// tell from a raw image and no message of words.
const char* TextKind(const Text& text)
{
    std::string_view t = text.ascii;
    t.remove_prefix(std::min(t.size(), t.find_first_not_of(" \t\r\n\f")));
    const bool longEnough = text.contentBytes >= kLeastTextToTell;
    if (IsIntelHexLine(t, longEnough))
        return "Intel HEX text";
    if (IsSRecordLine(t, longEnough))
        return "S-record text";
    if (!longEnough)
        return IsShortMessage(t) ? "a short text message" : nullptr;
    if (!MakesWordsAndLines(t, kMarkedText))
        return nullptr;
    const std::string head = Lowered(t.substr(0, 1024));
    if (head[0] == '<')
        return head.rfind("<!doctype html", 0) == 0 || head.find("<html") != std::string::npos ? "an HTML page"
                                                                                               : "an XML document";
    if (head[0] == '{' || head[0] == '[')
        return "JSON text";
    return "a text file";
}

}  // namespace

const char* TextFileKind(const uint8_t* bytes, size_t size)
{
    Text text;
    if (DecodeMarkedText(bytes, size, text) || DecodeCodePageText(bytes, size, text) ||
        DecodeUnmarkedUtf16(bytes, size, text))
        return TextKind(text);
    return nullptr;
}
