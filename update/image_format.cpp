#include "update/image_format.h"

#include <cstring>

namespace {

bool StartsWith(const uint8_t* bytes, size_t size, const char* magic, size_t length)
{
    return size >= length && std::memcmp(bytes, magic, length) == 0;
}

bool IsTextByte(uint8_t b)
{
    return (b >= 0x20 && b <= 0x7E) || b == '\r' || b == '\n' || b == '\t';
}

bool IsHexDigit(uint8_t b)
{
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f');
}

bool IsText(const uint8_t* bytes, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        if (!IsTextByte(bytes[i]))
            return false;
    }
    return true;
}

// The first line is the `lead` bytes, then at least `minDigits` hex digits, then a line end.
bool FirstLineIsRecord(const uint8_t* bytes, size_t size, size_t lead, size_t minDigits)
{
    size_t at = lead;
    while (at < size && IsHexDigit(bytes[at]))
        ++at;
    return at - lead >= minDigits && at < size && (bytes[at] == '\r' || bytes[at] == '\n');
}

}  // namespace

bool IsCertainlyNotFirmware(const uint8_t* bytes, size_t size)
{
    if (StartsWith(bytes, size, "\x7F" "ELF", 4) || StartsWith(bytes, size, "PK\x03\x04", 4) ||
        StartsWith(bytes, size, "PK\x05\x06", 4))
        return true;
    if (size < 2 || !IsText(bytes, size))
        return false;
    // The shortest records: ":00000001FF" (Intel HEX end of file) and "S9030000FC" (S-record end).
    if (bytes[0] == ':')
        return FirstLineIsRecord(bytes, size, 1, 10);
    if (bytes[0] == 'S' && bytes[1] >= '0' && bytes[1] <= '9')
        return FirstLineIsRecord(bytes, size, 2, 8);
    return false;
}
