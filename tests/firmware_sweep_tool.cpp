// vornic-firmware-sweep FOLDER: sweeps a corpus made by scripts/firmware-corpus.sh and prints how
// many images the rule refused, and beside it the bound for random data of each size.
#include "tests/firmware_sweep.h"
#include "tests/random_image_bound.h"

#include "update/image_text.h"
#include "update/image_wide_text.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <thread>

int main(int argc, char** argv)
{
    // Exit code 2 marks a usage or corpus problem, apart from the 1 that reports refusals.
    if (argc != 2) {
        std::fprintf(stderr, "usage: vornic-firmware-sweep FOLDER\n");
        return 2;
    }
    const std::vector<CorpusProgram> programs = ReadCorpus(argv[1]);
    if (programs.empty()) {
        std::fprintf(stderr, "no programs (NAME.bin with NAME.starts) in %s\n", argv[1]);
        return 2;
    }
    // What the text rules rest on, measured exactly over every program.
    TextRun longest;
    std::string longestIn;
    for (const CorpusProgram& program : programs) {
        const TextRun run = LongestTextRun(program.bytes);
        // Strict > keeps the first program, in name order, among equal longest runs.
        if (run.length > longest.length) {
            longest = run;
            longestIn = program.name;
        }
    }
    std::printf("longest run of text bytes: %zu bytes (%s at %zu); text is told from %zu\n", longest.length,
                longestIn.c_str(), longest.at, kLeastTextToTell);
    std::printf("windows of %zu bytes that read as wide text without a mark (none may):\n", kLeastUnmarkedWideText);
    // Every unit size, byte order and starting offset within a unit is tried, twelve lines in all,
    // each summed over all programs.
    for (const size_t unit : {size_t{2}, size_t{4}}) {
        for (const bool bigEndian : {false, true}) {
            for (size_t alignment = 0; alignment < unit; ++alignment) {
                size_t windows = 0;
                for (const CorpusProgram& program : programs)
                    windows += WindowsReadAsWideText(program.bytes, unit, bigEndian, alignment);
                std::printf("  UTF-%zu %s, from byte %zu: %zu\n", 8 * unit, bigEndian ? "BE" : "LE", alignment,
                            windows);
            }
        }
    }

    std::map<std::string, SweepTally> families;  // by the name up to its last '-': the device or core
    SweepTally all;
    size_t bytes = 0, starts = 0;
    std::fflush(stdout);  // the measures, before the sweep's long work

    // The programs swept on every core, then summed in name order.
    std::vector<SweepTally> tallies(programs.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    // hardware_concurrency may return 0, so at least one worker is started.
    for (unsigned core = 0; core < std::max(1u, std::thread::hardware_concurrency()); ++core)
        workers.emplace_back([&] {
            // Each worker claims the next index from the atomic counter, so each program is swept
            // once and each worker writes only the tally slots of the programs it claimed; nothing
            // else is written while they run.
            for (size_t i; (i = next++) < programs.size();)
                SweepProgram(programs[i], SweepDepth::kWhole, tallies[i]);
        });
    for (std::thread& worker : workers)
        worker.join();
    // Summing after every join, in name order, makes the totals and the listed refusals
    // independent of which thread finished first.
    for (size_t i = 0; i < programs.size(); ++i) {
        const CorpusProgram& program = programs[i];
        const SweepTally& tally = tallies[i];
        // With no '-' in the name, rfind gives npos and the family is the whole name.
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
        "%zu programs, %zu bytes, %zu function starts; %zu image sizes from 1 to 130560 bytes, each with every "
        "version byte, as they are and padded\n",
        programs.size(), bytes, starts, SweptImageSizes(SweepDepth::kWhole).size());
    for (const auto& [name, tally] : families)
        std::printf("  %-28s %12llu images, %llu refused\n", name.c_str(),
                    static_cast<unsigned long long>(tally.images), static_cast<unsigned long long>(tally.refused));
    std::printf("all: %llu images, %llu refused\n", static_cast<unsigned long long>(all.images),
                static_cast<unsigned long long>(all.refused));
    for (const std::string& refusal : all.firstRefusals)
        std::printf("  refused: %s\n", refusal.c_str());

    std::printf("\nbound on refusals of uniformly random images (probability per image):\n");
    std::printf("%8s %14s %14s %14s %14s\n", "bytes", "text bytes", "lines of words", "short message", "wide text");
    // RandomImageRefusalBounds gives, for each text check, a per-image probability at that size,
    // set beside the counted refusals.
    for (const size_t size : std::initializer_list<size_t>{8, 16, 24, 32, 48, 64, 128, 255, 511, 513, 4096, 130560}) {
        const RandomImageBounds b = RandomImageRefusalBounds(size);
        std::printf("%8zu %14.3g %14.3g %14.3g %14.3g\n", size, b.textBytes, b.linesOfWords, b.shortMessage,
                    b.wideText);
    }
    std::printf("a blank file (one value for 14 bytes at the least) comes at most 6 times in 256^13\n");
    // The exit status is 1 when any image was refused, so a script can fail on it.
    return all.refused == 0 ? 0 : 1;
}
