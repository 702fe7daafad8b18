#include "update/image_text.h"

#include "update/image_short_text.h"
#include "update/image_wide_text.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

// True when every byte before the file's trailing run of one value is a text byte; `judged` is how
// many bytes that is. The trailing run is padding for the judgement (a NUL or Ctrl-Z an editor
// left, erased flash, or just the last line end); what is written is never changed. Binary is
// turned away at its first control byte, however long the file.
bool AllTextBeforeTrailingRun(const uint8_t* bytes, size_t size, size_t& judged)
{
    const uint8_t last = bytes[size - 1];
    size_t firstOther = 0;
    while (firstOther < size && IsTextByte(bytes[firstOther]))
        ++firstOther;
    if (!std::all_of(bytes + firstOther, bytes + size, [last](uint8_t b) { return b == last; }))
        return false;
    judged = std::min(firstOther, size);
    while (judged > 0 && bytes[judged - 1] == last)
        --judged;
    return true;
}

// A page, or the first element of one as a server's error body begins (after any comments).
bool IsHtml(std::string_view head)
{
    while (head.substr(0, 4) == "<!--" && head.find("-->") != std::string_view::npos) {
        head.remove_prefix(head.find("-->") + 3);
        head.remove_prefix(std::min(head.size(), head.find_first_not_of(" \t\r\n")));
    }
    if (head.substr(0, 14) == "<!doctype html" || head.find("<html") != std::string_view::npos)
        return true;
    size_t end = 1;
    while (end < head.size() && ((head[end] >= 'a' && head[end] <= 'z') || (head[end] >= '1' && head[end] <= '6')))
        ++end;
    const std::string_view name = head.substr(std::min<size_t>(1, head.size()), end - 1);
    for (const std::string_view element :
         {"head", "body", "title",  "h1",    "h2",   "h3",  "p",     "div",  "center", "pre",    "a",       "hr",
          "br",   "meta", "script", "style", "link", "img", "table", "span", "form",   "iframe", "noscript"})
        if (name == element)
            return true;
    return false;
}

}  // namespace

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

std::string Lowered(std::string_view text)
{
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lowered;
}

const char* KindOfText(const char* text, size_t size)
{
    std::string_view t(text, size);
    if (t.substr(0, 3) == "\xEF\xBB\xBF")
        t.remove_prefix(3);
    t.remove_prefix(std::min(t.size(), t.find_first_not_of(" \t\r\n\v\f")));
    if (t.empty())
        return "a text file";
    const auto hexDigitsFrom = [&t](size_t at) {
        size_t end = at;
        while (end < t.size() && IsHexDigit(t[end]))
            ++end;
        return end - at;
    };
    if (t[0] == ':' && hexDigitsFrom(1) >= 10)
        return "Intel HEX text";
    if (t.size() >= 2 && t[0] == 'S' && t[1] >= '0' && t[1] <= '9' && hexDigitsFrom(2) >= 8)
        return "S-record text";
    const std::string head = Lowered(t.substr(0, 1024));
    if (head[0] == '<')
        return IsHtml(head) ? "an HTML page" : "an XML document";
    // JSON opens with a key or an element; a settings file with a section name on its own line.
    const size_t second = head.find_first_not_of(" \t\r\n", 1);
    const char next = second == std::string::npos ? '}' : head[second];
    if ((head[0] == '{' && (next == '"' || next == '}')) ||
        (head[0] == '[' && (next == '"' || next == '{' || next == '[' || next == ']' || (next >= '0' && next <= '9'))))
        return "JSON text";
    if (head[0] == '[' && head.find(']') != std::string::npos && head.find(']') < head.find_first_of("\r\n"))
        return "a settings file (.ini)";
    return "a text file";
}

const char* TextFileKind(const uint8_t* bytes, size_t size)
{
    if (size == 0)
        return nullptr;
    size_t judged = 0;
    if (AllTextBeforeTrailingRun(bytes, size, judged)) {
        if (judged >= kLeastTextToTell)
            return KindOfText(reinterpret_cast<const char*>(bytes), std::min<size_t>(judged, 1024));
        if (const char* kind = ShortTextKind(bytes, size))
            return kind;
    }
    return WideTextKind(bytes, size);
}
