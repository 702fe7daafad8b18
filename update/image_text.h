#pragma once
// Text saved under the image's name: a web page, a HEX file, a readme. Every byte must be text for a
// file to count as text; a stretch of text inside binary is firmware like any other.
#include <cstddef>
#include <cstdint>

// A file of text bytes is told from a raw image once it holds this many bytes: even if each byte of
// a program image were a text byte half the time, 32 in a row would come once in four billion
// images, and every text saved in place of an image (a web page, a HEX file, a readme) is longer.
// Shorter text is refused only when its first line is a HEX or S-record, whose shape is strict.
constexpr size_t kLeastTextToTell = 32;

// Null when the bytes are not all text; otherwise what the text is, as a technician knows it:
// "an HTML page", "Intel HEX text", "a text file".
const char* TextFileKind(const uint8_t* bytes, size_t size);
