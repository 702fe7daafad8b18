#pragma once
// Kinds of file told by a signature of their own and the structure it promises: archives,
// compressed files, programs, documents, pictures.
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

// Null when no signature holds; otherwise the kind, as a technician knows it: "a gzip archive".
const char* SignedFileKind(const uint8_t* bytes, size_t size);
