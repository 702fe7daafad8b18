#pragma once
// Files that are certainly not firmware. The image has no header, so the rule can only recognise
// what a file is not, and only when all of it, from the version byte to its last byte, is one such
// thing: a file that carries a signature of its own and the structure it promises (an archive, a
// compressed file, a program, a document, a picture), one fill value, or text (update/image_text.h).
// Anything else may be firmware and is written as it is.
#include "update/file_signatures.h"

#include <cstddef>
#include <cstdint>

// Null when the bytes may be a firmware image; otherwise what they certainly are, named as a
// technician knows it: "a gzip archive", "an HTML page", "Intel HEX text".
const char* NotFirmwareKind(const uint8_t* bytes, size_t size);
