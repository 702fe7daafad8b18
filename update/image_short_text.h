#pragma once
// Text too short to be told by its bytes alone (update/image_text.h): refused only when it takes a
// shape of its own that no program's bytes take. Each shape has a bound on how often random bytes
// take it (tests/random_image_bound.cpp) and no hit in the microcontroller corpus.
#include <cstddef>
#include <cstdint>

// Lines of words are told from this many bytes on.
constexpr size_t kLeastLinesOfWords = 16;

// Null when the bytes take none of the shapes; otherwise what they are, as a technician knows it:
//   lines of words, in any script: runs of text bytes between blanks, each line closed by a line
//     end ("a text file", or the kind its first characters name);
//   an Intel HEX or S-record line;
//   a short message: one line of words of ASCII letters in one case, "404: Not Found";
//   JSON on one line, markup (HTML or XML tags), an .ini section, a web address, a path to an
//   image file, data written as hex digits or base64 or as a hex dump;
//   blank lines alone, 16 bytes of them or after a byte-order mark.
// A trailing run of NUL, Ctrl-Z, another byte no text holds, or 0xFF is padding and left out.
const char* ShortTextKind(const uint8_t* bytes, size_t size);
