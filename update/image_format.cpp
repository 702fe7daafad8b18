#include "update/image_format.h"

#include "update/image_text.h"

#include <algorithm>

namespace {

// A dump of erased flash (0xFF), a download never filled in (0x00), a file of spaces: one byte
// value throughout, from this many bytes on, also when its version byte or a final line end is
// another (a fill behind a version, or saved by an editor). A short program padded to its flash
// size has its code in front of the fill, and is written.
constexpr size_t kLeastBlank = 16;

bool IsBlankFill(const uint8_t* bytes, size_t size)
{
    if (size < kLeastBlank)
        return false;
    size_t withoutLineEnd = size;
    if (bytes[withoutLineEnd - 1] == '\n')
        --withoutLineEnd;
    if (bytes[withoutLineEnd - 1] == '\r')
        --withoutLineEnd;
    for (const size_t begin : {size_t{0}, size_t{1}}) {
        for (const size_t end : {size, withoutLineEnd}) {
            if (std::all_of(bytes + begin, bytes + end, [&](uint8_t b) { return b == bytes[begin]; }))
                return true;
        }
    }
    return false;
}

}  // namespace

const char* NotFirmwareKind(const uint8_t* bytes, size_t size)
{
    if (const char* kind = SignedFileKind(bytes, size))
        return kind;
    if (IsBlankFill(bytes, size))
        return "a blank file (one byte value throughout)";
    return TextFileKind(bytes, size);
}
