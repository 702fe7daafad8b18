#pragma once
// Files that are certainly not firmware. The image has no header, so the rule can only recognise
// what a file is not: text, and files that carry a signature of their own (archives, compressed
// files, programs, documents, pictures). Anything else may be firmware and is written as it is.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// A kind of file told by its first bytes: `magic` at `offset`, and, where one is cheap, a look at
// the structure that the magic promises (null where the magic alone is long enough to be sure).
struct FileSignature {
    const char* kind;  // as a technician knows the file: "a gzip archive"
    size_t offset;
    std::string_view magic;
    bool (*structureHolds)(const uint8_t* bytes, size_t size);
};

// Every signature the rule knows, in the order they are tried.
const std::vector<FileSignature>& NotFirmwareSignatures();

// A file of text bytes is told from a raw image once it holds this many bytes: even if each byte of
// a program image were a text byte half the time, 32 in a row would come once in four billion
// images, and every text saved in place of an image (a web page, a HEX file, a readme) is longer.
// Shorter text is refused only when its first line is a HEX or S-record, whose shape is strict.
constexpr size_t kLeastTextToTell = 32;

// Null when the bytes may be a firmware image; otherwise what they certainly are, named as a
// technician knows it: "a gzip archive", "an HTML page", "Intel HEX text".
const char* NotFirmwareKind(const uint8_t* bytes, size_t size);
