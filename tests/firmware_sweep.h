#pragma once
// Every image the rule could meet in a real program: each version byte 0 to 255 in front of windows
// of the program's bytes, from its start and from the start of each of its functions, as they are
// and padded as an image is padded to its flash size. And the measures the text rules rest on: the
// longest run of text bytes in a program, and how densely its bytes read as wide characters hold
// blanks and line ends.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A program laid out as a flash image, and the offsets where its functions start.
struct CorpusProgram {
    std::string name;
    std::vector<uint8_t> bytes;
    std::vector<size_t> functionStarts;
};

// The programs of a corpus folder: each NAME.bin with its NAME.starts (one offset a line), in name
// order. Empty when the folder holds none.
std::vector<CorpusProgram> ReadCorpus(const std::string& folder);

// How far a sweep goes: the suite's sample on every run, or the whole corpus outside CI.
enum class SweepDepth {
    // 1 to 64 bytes, the block edges, powers of two and 255 blocks; those up to 1024 bytes also
    // padded to the next block with 0xFF and with 0x00.
    kSample,
    // Every size from 1 to 1024 too, each also padded to the next block; the sample's sizes from 64
    // bytes on also padded to 255 blocks. A rule must read a file's whole trailing run, so a short
    // window of text bytes padded to 255 blocks costs the most; every rule judges it as it judges
    // the window padded to the next block, since each leaves the trailing run out.
    kWhole,
};

// Image sizes swept at each depth.
std::vector<size_t> SweptImageSizes(SweepDepth depth);

struct SweepTally {
    uint64_t images = 0;
    uint64_t refused = 0;
    std::vector<std::string> firstRefusals;  // the first few, described
};

// Sweeps one program into `tally`.
void SweepProgram(const CorpusProgram& program, SweepDepth depth, SweepTally& tally);

// The longest run of text bytes in the program, and where it starts.
struct TextRun {
    size_t length = 0;
    size_t at = 0;
};
TextRun LongestTextRun(const std::vector<uint8_t>& bytes);

// Read as wide characters (`unitBytes` 2 or 4, either byte order, from `alignment`), how many
// windows of the program, of the least size unmarked wide text is told from and at every unit,
// hold nothing but text characters with blanks and line feeds as densely as the rule asks of wide
// text without a mark (update/image_wide_text.h). Real code must have none.
size_t WindowsReadAsWideText(const std::vector<uint8_t>& bytes, size_t unitBytes, bool bigEndian, size_t alignment);
