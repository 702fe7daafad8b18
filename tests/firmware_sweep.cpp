/*
 * Sweeps a program corpus through the firmware rule and measures what the text rules rest on.
 * ReadCorpus loads each program and its function starts. SweepProgram cuts windows from offset 0
 * and from each start, and JudgeEveryVersion puts each of the 256 version bytes in front and
 * counts NotFirmwareKind's refusals in a SweepTally, for each window as it is and padded with 0xFF
 * and with 0x00. LongestTextRun and WindowsReadAsWideText measure program bytes directly.
 */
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
    // The error_code form yields no entries instead of throwing when the folder can't be read, so
    // the result is then empty.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() != ".bin")
            continue;
        CorpusProgram program;
        program.name = entry.path().stem().string();
        std::ifstream bin(entry.path(), std::ios::binary);
        program.bytes.assign(std::istreambuf_iterator<char>(bin), std::istreambuf_iterator<char>());
        // A missing .starts file fails the first read and leaves functionStarts empty; reading
        // stops at the first token that is not a number.
        std::ifstream starts(std::filesystem::path(entry.path()).replace_extension(".starts"));
        for (size_t start = 0; starts >> start;)
            program.functionStarts.push_back(start);
        programs.push_back(std::move(program));
    }
    // Directory order is unspecified, so name order keeps runs and their output comparable.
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
    // Sizes one below, at and one above each block count; the last is clamped to kLargestImage.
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
    // The counter is unsigned because a uint8_t one would wrap from 255 to 0 and never end the
    // loop.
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
            // An image is the version byte plus size - 1 program bytes. Sizes ascend, so once one
            // doesn't fit, none after it will. At start 90 of a 100-byte program, sizes up to 11
            // fit.
            if (start >= program.bytes.size() || size - 1 > program.bytes.size() - start)
                break;
            const auto from = program.bytes.begin() + static_cast<long>(start);
            const auto to = from + static_cast<long>(size - 1);
            const std::string what =
                program.name + " at " + std::to_string(start) + ", " + std::to_string(size) + " bytes";
            std::copy(from, to, image.begin() + 1);
            JudgeEveryVersion(image, size, what, tally);
            for (std::vector<uint8_t>& fill : padded) {
                // Read before the copy, which at size kLargestImage overwrites the last byte too.
                const uint8_t value = fill.back();
                // A window of nothing but the fill holds no program: with its version byte it is blank.
                if (std::all_of(from, to, [value](uint8_t b) { return b == value; }))
                    continue;
                std::copy(from, to, fill.begin() + 1);
                // Rounds up to a whole block. A size already on a block edge stays as it is, and
                // the nextBlock > size test skips it.
                const size_t nextBlock = (size + kBlockSize - 1) / kBlockSize * kBlockSize;
                const std::string padding = " padded with " + std::string(value == 0 ? "0x00" : "0xFF");
                if (nextBlock > size && nextBlock <= 2 * kBlockSize)
                    JudgeEveryVersion(fill, nextBlock, what + padding + " to the next block", tally);
                if (depth == SweepDepth::kWhole && inSample(size) && size >= 64 && size < kLargestImage)
                    JudgeEveryVersion(fill, kLargestImage, what + padding + " to 255 blocks", tally);
                // Restores the front, version byte included, to the fill value, so the padding
                // behind the next, possibly shorter, window holds none of this one's bytes.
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
        // Strict > keeps the first of equal runs. With text at bytes 1 and 2 but not at 0 or 3,
        // run is 2 at at 2, and the start is 2 + 1 - 2 = 1.
        if (run > longest.length)
            longest = {run, at + 1 - run};
    }
    return longest;
}

size_t WindowsReadAsWideText(const std::vector<uint8_t>& bytes, size_t unitBytes, bool bigEndian, size_t alignment)
{
    const size_t window = kLeastUnmarkedWideText / unitBytes;
    // Each unit as a character (surrogates counted alone: a pair is no blank or line feed either).
    std::vector<uint32_t> units;
    for (size_t at = alignment; at + unitBytes <= bytes.size(); at += unitBytes) {
        uint32_t unit = 0;
        for (size_t k = 0; k < unitBytes; ++k)
            unit |= uint32_t{bytes[at + (bigEndian ? unitBytes - 1 - k : k)]} << (8 * k);
        units.push_back(unit);
    }
    size_t found = 0, characters = 0, spacing = 0, lineFeeds = 0;
    const auto isCharacter = [](uint32_t c) { return IsWideTextCharacter(c) || (c >= 0xD800 && c <= 0xDFFF); };
    for (size_t end = 0; end < units.size(); ++end) {
        const uint32_t added = units[end];
        // characters is the current run, not a windowed count, so reaching window means the last
        // window units all qualify; spacing and line feeds cover exactly those units because the
        // unit sliding out is subtracted.
        characters = isCharacter(added) ? characters + 1 : 0;
        spacing += IsWideSpacing(added);
        lineFeeds += added == '\n';
        if (end >= window) {
            const uint32_t left = units[end - window];
            spacing -= IsWideSpacing(left);
            lineFeeds -= left == '\n';
        }
        // Overlapping windows that qualify each add one.
        found += characters >= window && spacing * kWideCharactersPerSpacing >= window &&
                 lineFeeds * kWideCharactersPerLineFeed >= window;
    }
    return found;
}
