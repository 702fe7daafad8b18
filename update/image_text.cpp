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

// Text is decoded into its ASCII projection: every character outside ASCII stands as one 0x80, so
// that the kind of text can be told from its first characters whatever its encoding.
constexpr char kNonAscii = '\x80';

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

void Append(uint32_t c, std::string& ascii)
{
    ascii += c < 0x80 ? static_cast<char>(c) : kNonAscii;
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

// True when every byte of the file is text: UTF-8 (ASCII among it) with or without a byte-order
// mark, or UTF-16 with one; an editor's trailing Ctrl-Z (end-of-file) characters are allowed.
bool DecodeText(const uint8_t* bytes, size_t size, Text& text)
{
    const bool utf16le = At(bytes, size, 0, "\xFF\xFE");
    const bool utf16be = At(bytes, size, 0, "\xFE\xFF");
    size_t begin = utf16le || utf16be ? 2 : At(bytes, size, 0, "\xEF\xBB\xBF") ? 3 : 0;
    size_t end = size;
    if (utf16le || utf16be) {
        const std::string_view ctrlZ = utf16le ? std::string_view("\x1A\0", 2) : std::string_view("\0\x1A", 2);
        while (end >= begin + 2 && At(bytes, end, end - 2, ctrlZ))
            end -= 2;
    } else {
        while (end > begin && bytes[end - 1] == 0x1A)
            --end;
    }
    text.contentBytes = end - begin;
    if (text.contentBytes == 0)
        return false;
    return utf16le || utf16be ? DecodeUtf16(bytes + begin, end - begin, utf16be, text.ascii)
                              : DecodeUtf8(bytes + begin, end - begin, text.ascii);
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

std::string Lowered(std::string_view text)
{
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lowered;
}

// What a text is, from its first characters after any blank lines; null when it is too short to
// tell from a raw image.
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
    return DecodeText(bytes, size, text) ? TextKind(text) : nullptr;
}
