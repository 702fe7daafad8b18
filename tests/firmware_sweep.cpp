#include "tests/firmware_sweep.h"

#include "update/firmware_image.h"
#include "update/image_format.h"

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

const std::vector<size_t>& SweptImageSizes()
{
    static const std::vector<size_t> sizes = [] {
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
    }();
    return sizes;
}

void SweepProgram(const CorpusProgram& program, SweepTally& tally)
{
    std::vector<size_t> starts = program.functionStarts;
    starts.push_back(0);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    std::vector<uint8_t> image;
    for (const size_t start : starts) {
        for (const size_t size : SweptImageSizes()) {
            if (start >= program.bytes.size() || size - 1 > program.bytes.size() - start)
                break;
            image.assign(1, 0);
            image.insert(image.end(), program.bytes.begin() + static_cast<long>(start),
                         program.bytes.begin() + static_cast<long>(start + size - 1));
            for (unsigned version = 0; version <= 255; ++version) {
                image[0] = static_cast<uint8_t>(version);
                const char* kind = NotFirmwareKind(image.data(), image.size());
                ++tally.images;
                if (kind == nullptr)
                    continue;
                ++tally.refused;
                if (tally.firstRefusals.size() < 20)
                    tally.firstRefusals.push_back(program.name + " at " + std::to_string(start) + ", " +
                                                  std::to_string(size) + " bytes, version byte " +
                                                  std::to_string(version) + ": " + kind);
            }
        }
    }
}
