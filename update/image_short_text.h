#pragma once
// Text too short to be told by its bytes alone (update/image_text.h): refused only when it takes a
// shape of its own that no program's bytes take. Each shape has a bound on how often random bytes
// take it (tests/random_image_bound.cpp) and no hit in the microcontroller corpus.
#include <cstddef>
#include <cstdint>

// Lines of words are told from this many bytes on.
constexpr size_t kLeastLinesOfWords = 16;

// Null when the bytes take none of the shapes; otherwise what they are, as a technician knows it:
//   lines of words, in any script: runs of text bytes between single blanks, each line closed by a
//     line end ("a text file", or the kind its first characters name);
//   an Intel HEX or S-record line, closed by a line end;
//   a short message: one line of words of ASCII letters in one case, "404: Not Found";
//   one JSON object on one line, one HTML or XML element, an .ini section, a web address;
//   blank lines alone.
// A trailing run of NUL, Ctrl-Z, another byte no text holds, or 0xFF is padding and left out.
const char* ShortTextKind(const uint8_t* bytes, size_t size);
