// vornic-firmware-sweep FOLDER: sweeps a corpus made by scripts/firmware-corpus.sh and prints how
// many images the rule refused, and beside it the bound for random data of each size.
#include "tests/firmware_sweep.h"
#include "tests/random_image_bound.h"

#include <cstdio>
#include <map>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vornic-firmware-sweep FOLDER\n");
        return 2;
    }
    const std::vector<CorpusProgram> programs = ReadCorpus(argv[1]);
    if (programs.empty()) {
        std::fprintf(stderr, "no programs (NAME.bin with NAME.starts) in %s\n", argv[1]);
        return 2;
    }
    std::map<std::string, SweepTally> families;  // by the name up to its last '-': the device or core
    SweepTally all;
    size_t bytes = 0, starts = 0;
    for (const CorpusProgram& program : programs) {
        SweepTally tally;
        SweepProgram(program, tally);
        SweepTally& family = families[program.name.substr(0, program.name.rfind('-'))];
        for (SweepTally* sum : {&family, &all}) {
            sum->images += tally.images;
            sum->refused += tally.refused;
            for (const std::string& refusal : tally.firstRefusals)
                if (sum->firstRefusals.size() < 40)
                    sum->firstRefusals.push_back(refusal);
        }
        bytes += program.bytes.size();
        starts += program.functionStarts.size();
    }
    std::printf(
        "%zu programs, %zu bytes, %zu function starts; %zu image sizes from 1 to 130560 bytes, each "
        "with every version byte\n",
        programs.size(), bytes, starts, SweptImageSizes().size());
    for (const auto& [name, tally] : families)
        std::printf("  %-28s %12llu images, %llu refused\n", name.c_str(),
                    static_cast<unsigned long long>(tally.images), static_cast<unsigned long long>(tally.refused));
    std::printf("all: %llu images, %llu refused\n", static_cast<unsigned long long>(all.images),
                static_cast<unsigned long long>(all.refused));
    for (const std::string& refusal : all.firstRefusals)
        std::printf("  refused: %s\n", refusal.c_str());

    std::printf("\nbound on refusals of uniformly random images (probability per image):\n");
    std::printf("%8s %14s %14s %14s\n", "bytes", "short message", "code page", "UTF-16 no BOM");
    for (const size_t size : std::initializer_list<size_t>{8, 9, 14, 16, 31, 32, 33, 48, 64, 128, 512, 4096, 130560}) {
        const RandomImageBounds b = RandomImageRefusalBounds(size);
        std::printf("%8zu %14.3g %14.3g %14.3g\n", size, b.shortMessage, b.codePageText, b.unmarkedUtf16);
    }
    std::printf("a blank fill (one value for 512 bytes at the least) comes at most twice in 256^510\n");
    return all.refused == 0 ? 0 : 1;
}
