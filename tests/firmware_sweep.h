#pragma once
// Every image the rule could meet in a real program: each version byte 0 to 255 in front of windows
// of the program's bytes, from its start and from the start of each of its functions.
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

// Image sizes swept: 1 to 64 bytes, the block edges, powers of two and 255 blocks.
const std::vector<size_t>& SweptImageSizes();

struct SweepTally {
    uint64_t images = 0;
    uint64_t refused = 0;
    std::vector<std::string> firstRefusals;  // the first few, described
};

// Sweeps one program into `tally`.
void SweepProgram(const CorpusProgram& program, SweepTally& tally);
