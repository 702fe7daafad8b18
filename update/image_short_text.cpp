#include "update/image_short_text.h"

#include "update/image_text.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kWhitespace = " \t\r\n\v\f";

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
    return c == '\r' || c == '\n';
}

// A byte of a word: a text byte that is no blank, no line end and no other control but ESC, which
// colours a log's words.
bool IsWordByte(char c)
{
    const auto b = static_cast<uint8_t>(c);
    return (b > 0x20 && b != 0x7F) || b == 0x1B;
}

std::string_view Trimmed(std::string_view t)
{
    const size_t first = t.find_first_not_of(kWhitespace);
    if (first == std::string_view::npos)
        return {};
    return t.substr(first, t.find_last_not_of(kWhitespace) + 1 - first);
}

// The line is `lead` characters, then at least `leastDigits` hex digits, then a line end or the
// end of the text.
bool IsRecordLine(std::string_view text, size_t lead, size_t leastDigits)
{
    size_t at = lead;
    while (at < text.size() && IsHexDigit(text[at]))
        ++at;
    return at - lead >= leastDigits && (at == text.size() || IsLineEnd(text[at]));
}

// The shortest records: ":00000001FF" (Intel HEX end of file) and "S9030000FC" (S-record end).
bool IsIntelHexLine(std::string_view text)
{
    return !text.empty() && text[0] == ':' && IsRecordLine(text, 1, 10);
}

bool IsSRecordLine(std::string_view text)
{
    return text.size() >= 2 && text[0] == 'S' && IsDigit(text[1]) && IsRecordLine(text, 2, 8);
}

// Lines of words: each line is words separated by blanks, and is closed by a line end; lines of
// blanks alone may stand between them. Two words at least.
bool IsLinesOfWords(std::string_view t)
{
    if (t.size() < kLeastLinesOfWords || !IsLineEnd(t.back()))
        return false;
    size_t words = 0;
    char previous = '\n';
    for (const char c : t) {
        if (!IsBlank(c) && !IsLineEnd(c)) {
            if (!IsWordByte(c))
                return false;
            words += !IsWordByte(previous);
        }
        previous = c;
    }
    return words >= 2;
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
    t = Trimmed(t);
    if (t.size() < kLeastShortMessage)
        return false;
    size_t longestLetters = 0, spaces = 0;
    for (size_t from = 0;;) {
        const size_t to = std::min(t.size(), t.find(' ', from));
        if (!IsMessageWord(t.substr(from, to - from), longestLetters))
            return false;
        if (to == t.size())
            break;
        ++spaces;
        from = to + 1;
    }
    const auto letters = static_cast<size_t>(std::count_if(t.begin(), t.end(), IsAsciiLetter));
    return longestLetters >= kLeastLettersOfAWord && 2 * letters >= t.size() - spaces;
}

bool IsOneLine(std::string_view t)
{
    return std::none_of(t.begin(), t.end(), IsLineEnd);
}

// {"error": "not found"} or ["a", 1] on one line.
bool IsJson(std::string_view t)
{
    t = Trimmed(t);
    if (t.size() < 2 || !IsOneLine(t))
        return false;
    const std::string_view inside = Trimmed(t.substr(1, t.size() - 2));
    if (t.front() == '{' && t.back() == '}')
        return inside.empty() || (inside.front() == '"' && inside.find("\":") != std::string_view::npos);
    if (t.front() == '[' && t.back() == ']')
        return inside.empty() || inside.front() == '"' || inside.front() == '{' || inside.front() == '[' ||
               IsDigit(inside.front());
    return false;
}

// Markup: <Error>...</Error>, <meta http-equiv="refresh" ...>, <h1>..</h1><p>..</p>: it begins with
// a tag and ends with one, and its angle brackets alternate, each tag opening on a name, a closing
// slash, a declaration or a processing instruction.
bool IsMarkup(std::string_view t)
{
    t = Trimmed(t);
    if (t.size() < 3 || t.front() != '<' || t.back() != '>')
        return false;
    bool inTag = false;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '<') {
            const char next = i + 1 < t.size() ? t[i + 1] : ' ';
            if (inTag || !(IsAsciiLetter(next) || next == '/' || next == '!' || next == '?'))
                return false;
            inTag = true;
        } else if (t[i] == '>') {
            if (!inTag)
                return false;
            inTag = false;
        }
    }
    return !inTag;
}

// [Section] on its own line, as a settings file or an Internet shortcut begins.
bool IsIniSection(std::string_view t)
{
    t.remove_prefix(std::min(t.size(), t.find_first_not_of(kWhitespace)));
    if (t.empty() || t[0] != '[')
        return false;
    const size_t close = t.find(']');
    if (close == std::string_view::npos || close == 1 ||
        (close + 1 < t.size() && !IsLineEnd(t[close + 1]) && !IsBlank(t[close + 1])))
        return false;
    const std::string_view name = t.substr(1, close - 1);
    return std::all_of(name.begin(), name.end(), [](char c) {
        return IsAsciiLetter(c) || IsDigit(c) || c == ' ' || c == '.' || c == '_' || c == '-';
    });
}

// https://downloads.example/DATA.bin, the address a link was copied as, perhaps in angle brackets.
bool IsWebAddress(std::string_view t)
{
    t = Trimmed(t);
    if (t.size() >= 2 && t.front() == '<' && t.back() == '>')
        t = t.substr(1, t.size() - 2);
    const std::string lowered = Lowered(t.substr(0, 10));
    size_t scheme = 0;
    for (const std::string_view prefix :
         {"https://", "http://", "ftp://", "sftp://", "file://", "smb://", "mailto:", "magnet:?"})
        if (lowered.rfind(prefix, 0) == 0)
            scheme = prefix.size();
    return scheme > 0 && t.size() > scheme && std::all_of(t.begin(), t.end(), IsWordByte);
}

// ../release/DATA.bin or C:\Firmware\DATA.bin on one line: what a link to the image becomes when it
// is copied as a file (a repository's symbolic link on Windows, a shortcut's target saved as text).
bool IsPathToAnImage(std::string_view t)
{
    t = Trimmed(t);
    const bool separated = t.find_first_of("/\\") != std::string_view::npos;
    return separated && t.size() > 4 && Lowered(t.substr(t.size() - 4)) == ".bin" &&
           std::all_of(t.begin(), t.end(), [](char c) { return IsWordByte(c) || c == ' '; });
}

// Data written as text on one line: hex digits, or base64 (its alphabet, padded to a multiple of 4).
constexpr size_t kLeastEncodedData = 16;

bool IsEncodedData(std::string_view t)
{
    t = Trimmed(t);
    if (t.size() < kLeastEncodedData || !IsOneLine(t))
        return false;
    if (std::all_of(t.begin(), t.end(), IsHexDigit))
        return true;
    const auto base64 = [](char c) { return IsAsciiLetter(c) || IsDigit(c) || c == '+' || c == '/'; };
    const size_t padding = t.size() - (t.find_last_not_of('=') + 1);
    return t.size() % 4 == 0 && padding <= 2 && std::all_of(t.begin(), t.end() - static_cast<long>(padding), base64);
}

// A line of a hex dump (xxd, od, hexdump): an offset of hex digits, then bytes as hex digits.
bool IsHexDumpLine(std::string_view t)
{
    size_t at = 0;
    while (at < t.size() && IsHexDigit(t[at]))
        ++at;
    if (at < 4 || at >= t.size() || (t[at] != ':' && t[at] != ' '))
        return false;
    if (t[at] == ':')
        ++at;
    size_t digits = 0;
    for (; at < t.size() && (IsHexDigit(t[at]) || t[at] == ' ') && digits < 8; ++at)
        digits += IsHexDigit(t[at]);
    return digits >= 8;
}

bool IsBlankLines(std::string_view t, bool marked)
{
    return (marked || t.size() >= kLeastLinesOfWords) && t.find_first_not_of(kWhitespace) == std::string_view::npos;
}

}  // namespace

const char* ShortTextKind(const uint8_t* bytes, size_t size)
{
    size_t end = size;
    if (end > 0 && (!IsTextByte(bytes[end - 1]) || bytes[end - 1] == 0xFF)) {
        const uint8_t padding = bytes[end - 1];
        while (end > 0 && bytes[end - 1] == padding)
            --end;
    }
    if (!std::all_of(bytes, bytes + end, IsTextByte))
        return nullptr;
    std::string_view t(reinterpret_cast<const char*>(bytes), end);
    const bool marked = t.substr(0, 3) == "\xEF\xBB\xBF";
    if (marked)
        t.remove_prefix(3);
    std::string_view first = t;
    first.remove_prefix(std::min(first.size(), first.find_first_not_of(kWhitespace)));
    if (IsIntelHexLine(first))
        return "Intel HEX text";
    if (IsSRecordLine(first))
        return "S-record text";
    if (IsWebAddress(t))
        return "a web address";
    if (IsMarkup(t) || IsJson(t))
        return KindOfText(t.data(), t.size());
    if (IsIniSection(t))
        return "a settings file (.ini)";
    if (IsPathToAnImage(t))
        return "a path to another file";
    if (IsEncodedData(t) || IsHexDumpLine(first))
        return "data written as text (hex or base64)";
    if (IsShortMessage(t))
        return "a short text message";
    if (IsLinesOfWords(t) || IsBlankLines(t, marked))
        return KindOfText(t.data(), t.size());
    return nullptr;
}
