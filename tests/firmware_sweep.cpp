#include "tests/firmware_sweep.h"

#include "update/firmware_image.h"
#include "update/image_format.h"
#include "update/image_text.h"
#include "update/image_wide_text.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

std::vector<CorpusProgram> ReadCorpus(const std::string& folder)
{
    std::vector<CorpusProgram> programs;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() != ".bin")
            continue;
        CorpusProgram program;
        program.name = entry.path().stem().string();
        std::ifstream bin(entry.path(), std::ios::binary);
        program.bytes.assign(std::istreambuf_iterator<char>(bin), std::istreambuf_iterator<char>());
        std::ifstream starts(std::filesystem::path(entry.path()).replace_extension(".starts"));
        for (size_t start = 0; starts >> start;)
            program.functionStarts.push_back(start);
        programs.push_back(std::move(program));
    }
    std::sort(programs.begin(), programs.end(),
              [](const CorpusProgram& a, const CorpusProgram& b) { return a.name < b.name; });
    return programs;
}

namespace {

std::vector<size_t> SampleSizes()
{
    std::vector<size_t> s;
    for (size_t size = 1; size <= 64; ++size)
        s.push_back(size);
    for (size_t power = 128; power <= 65536; power *= 2)
        s.push_back(power);
    for (const size_t blocks : std::initializer_list<size_t>{1, 2, 3, 255})
        for (size_t edge : {blocks * kBlockSize - 1, blocks * kBlockSize, blocks * kBlockSize + 1})
            s.push_back(std::min(edge, kBlockSize * 255));
    std::sort(s.begin(), s.end());
    s.erase(std::unique(s.begin(), s.end()), s.end());
    return s;
}

constexpr size_t kLargestImage = kBlockSize * 255;

// One image judged with every version byte in front.
void JudgeEveryVersion(std::vector<uint8_t>& image, size_t size, const std::string& what, SweepTally& tally)
{
    for (unsigned version = 0; version <= 255; ++version) {
        image[0] = static_cast<uint8_t>(version);
        const char* kind = NotFirmwareKind(image.data(), size);
        ++tally.images;
        if (kind == nullptr)
            continue;
        ++tally.refused;
        if (tally.firstRefusals.size() < 20)
            tally.firstRefusals.push_back(what + ", version byte " + std::to_string(version) + ": " + kind);
    }
}

}  // namespace

std::vector<size_t> SweptImageSizes(SweepDepth depth)
{
    std::vector<size_t> s = SampleSizes();
    if (depth == SweepDepth::kWhole) {
        for (size_t size = 1; size <= 1024; ++size)
            s.push_back(size);
        std::sort(s.begin(), s.end());
        s.erase(std::unique(s.begin(), s.end()), s.end());
    }
    return s;
}

void SweepProgram(const CorpusProgram& program, SweepDepth depth, SweepTally& tally)
{
    std::vector<size_t> starts = program.functionStarts;
    starts.push_back(0);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    const std::vector<size_t> sample = SampleSizes();
    const auto inSample = [&sample](size_t size) { return std::binary_search(sample.begin(), sample.end(), size); };
    // Padded images share one buffer of each fill value, the window copied to its front.
    std::vector<uint8_t> image(kLargestImage);
    std::vector<uint8_t> padded[2] = {std::vector<uint8_t>(kLargestImage, 0xFF),
                                      std::vector<uint8_t>(kLargestImage, 0x00)};
    for (const size_t start : starts) {
        for (const size_t size : SweptImageSizes(depth)) {
            if (start >= program.bytes.size() || size - 1 > program.bytes.size() - start)
                break;
            const auto from = program.bytes.begin() + static_cast<long>(start);
            const auto to = from + static_cast<long>(size - 1);
            const std::string what =
                program.name + " at " + std::to_string(start) + ", " + std::to_string(size) + " bytes";
            std::copy(from, to, image.begin() + 1);
            JudgeEveryVersion(image, size, what, tally);
            for (std::vector<uint8_t>& fill : padded) {
                const uint8_t value = fill.back();
                // A window of nothing but the fill holds no program: with its version byte it is blank.
                if (std::all_of(from, to, [value](uint8_t b) { return b == value; }))
                    continue;
                std::copy(from, to, fill.begin() + 1);
                const size_t nextBlock = (size + kBlockSize - 1) / kBlockSize * kBlockSize;
                const std::string padding = " padded with " + std::string(value == 0 ? "0x00" : "0xFF");
                if (nextBlock > size && nextBlock <= 2 * kBlockSize)
                    JudgeEveryVersion(fill, nextBlock, what + padding + " to the next block", tally);
                if (depth == SweepDepth::kWhole && inSample(size) && size >= 64 && size < kLargestImage)
                    JudgeEveryVersion(fill, kLargestImage, what + padding + " to 255 blocks", tally);
                std::fill(fill.begin(), fill.begin() + static_cast<long>(size), value);
            }
        }
    }
}

TextRun LongestTextRun(const std::vector<uint8_t>& bytes)
{
    TextRun longest;
    for (size_t at = 0, run = 0; at < bytes.size(); ++at) {
        run = IsTextByte(bytes[at]) ? run + 1 : 0;
        if (run > longest.length)
            longest = {run, at + 1 - run};
    }
    return longest;
}

namespace {

// Whether some window of at least `least` characters of `spacing` (1 for a blank or line end, 0 for
// any other character) holds a blank or line end for every `perSpacing` characters.
bool SomeWindowReaches(const std::vector<int>& spacing, size_t least, size_t perSpacing)
{
    if (spacing.size() < least)
        return false;
    // Prefix sums of spacing x perSpacing - 1: a window reaches it where its sum is 0 or more.
    std::vector<long long> sums(spacing.size() + 1, 0);
    for (size_t i = 0; i < spacing.size(); ++i)
        sums[i + 1] = sums[i] + spacing[i] * static_cast<long long>(perSpacing) - 1;
    long long lowest = sums[0];
    for (size_t end = least; end <= spacing.size(); ++end) {
        lowest = std::min(lowest, sums[end - least]);
        if (sums[end] - lowest >= 0)
            return true;
    }
    return false;
}

}  // namespace

size_t FewestCharactersPerSpacing(const std::vector<uint8_t>& bytes, size_t unitBytes, bool bigEndian, size_t alignment,
                                  size_t leastCharacters)
{
    const auto unitAt = [&](size_t at) {
        uint32_t unit = 0;
        for (size_t k = 0; k < unitBytes; ++k)
            unit |= uint32_t{bytes[at + (bigEndian ? unitBytes - 1 - k : k)]} << (8 * k);
        return unit;
    };
    // The stretches of characters, each as its spacing marks.
    std::vector<std::vector<int>> stretches(1);
    for (size_t at = alignment; at + unitBytes <= bytes.size(); at += unitBytes) {
        uint32_t c = unitAt(at);
        if (unitBytes == 2 && c >= 0xD800 && c <= 0xDBFF && at + 2 * unitBytes <= bytes.size()) {
            const uint32_t low = unitAt(at + unitBytes);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                at += unitBytes;
            }
        }
        if (IsWideTextCharacter(c))
            stretches.back().push_back(IsWideSpacing(c) ? 1 : 0);
        else if (!stretches.back().empty())
            stretches.emplace_back();
    }
    const auto anyReaches = [&](size_t perSpacing) {
        return std::any_of(stretches.begin(), stretches.end(), [&](const std::vector<int>& s) {
            return SomeWindowReaches(s, leastCharacters, perSpacing);
        });
    };
    constexpr size_t kLargest = 1 << 20;
    if (!anyReaches(kLargest))
        return 0;
    size_t low = 1, high = kLargest;  // the answer is in [low, high]
    while (low < high) {
        const size_t middle = (low + high) / 2;
        if (anyReaches(middle))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}
