// Fault soak: thousands of whole runs against the emulated unit on the virtual clock, each with a
// random fault and a random image size. After every run it checks what a user must be able to
// trust: success is reported only for a board that holds the whole image, every other ending is -1
// with a reason on standard error, the bridge is closed, and no run waits longer than its pauses
// plus one response time-out per read.
//
// VORNIC_SOAK_RUNS (default 3000) and VORNIC_SOAK_SEED (default 1, so that a pass can be repeated;
// "clock" for a new sample each time) steer it; a failing run prints the seed that repeats it.
#include "clock/wait.h"
#include "tests/test_support.h"
#include "update/firmware_image.h"
#include "update/image_format.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

#include "app/updater.h"

namespace {

enum class Fault {
    None,
    NoBridge,
    NoSerialFirst,
    OpenRefused,
    ConfigRefused,
    BoardAbsent,
    Bootloader,
    LatchUnreadable,
    SplitReads,
    NoReadResponse,
    ExtraReadBytes,
    MalformedRead,
    StrayReports,
    EmptyReadResponses,
    PulledCable,
    RefusedCommand,
    ImageVanishes,
    SlowReads,
    ReadsPastSclTimeout,
    SlowWrites,
    TrailingEmptyResponse,
    SlowBootloader,
    Count
};

const char* Name(Fault fault)
{
    static const char* const names[] = {"none",
                                        "no bridge",
                                        "first bridge without serial",
                                        "open refused",
                                        "config refused",
                                        "board absent",
                                        "board in bootloader",
                                        "latch unreadable",
                                        "split reads",
                                        "read response missing",
                                        "extra read bytes",
                                        "malformed read response",
                                        "stray IN reports",
                                        "empty read responses",
                                        "cable pulled",
                                        "command refused",
                                        "image vanishes",
                                        "reads stretched",
                                        "reads past SCL-low time-out",
                                        "writes stretched",
                                        "trailing empty response",
                                        "bootloader starts late"};
    return names[static_cast<int>(fault)];
}

// Faults after which a run with a good image must still succeed.
bool Harmless(Fault fault)
{
    return fault == Fault::None || fault == Fault::NoSerialFirst || fault == Fault::Bootloader ||
           fault == Fault::SplitReads || fault == Fault::StrayReports || fault == Fault::EmptyReadResponses ||
           fault == Fault::SlowReads || fault == Fault::SlowWrites || fault == Fault::TrailingEmptyResponse ||
           fault == Fault::SlowBootloader || fault == Fault::ImageVanishes;
}

struct Plan {
    Fault fault = Fault::None;
    size_t imageSize = 0;
    bool variant2 = false;
    bool variantFilePresent = true;
    EmulatedUnitConfig config;
};

size_t RandomImageSize(std::mt19937_64& rng)
{
    static const size_t edges[] = {
        0, 1, 511, 512, 513, kMaxImageSize - 1, kMaxImageSize, kMaxImageSize + 1, 256 * 512 + 1};
    if (rng() % 4 == 0)
        return edges[rng() % (sizeof edges / sizeof edges[0])];
    return static_cast<size_t>(rng() % (256 * 512 + 2));
}

Plan MakePlan(std::mt19937_64& rng)
{
    Plan plan;
    plan.fault = static_cast<Fault>(rng() % static_cast<int>(Fault::Count));
    plan.imageSize = RandomImageSize(rng);
    plan.variant2 = rng() % 2 == 0;
    plan.variantFilePresent = rng() % 16 != 0;
    EmulatedUnitConfig& c = plan.config;
    c.latch = plan.variant2 ? 0x8F : static_cast<uint8_t>(rng() % 0x8F);
    c.versionMajor = static_cast<uint8_t>(rng());
    c.versionMinor = static_cast<uint8_t>(rng());
    const size_t writes = 2 + BlockCount(plan.imageSize) * 33;
    switch (plan.fault) {
    case Fault::NoBridge:
        c.bridges = 0;
        break;
    case Fault::NoSerialFirst:
        c.firstBridgeWithoutSerial = true;
        break;
    case Fault::OpenRefused:
        c.openRefused = true;
        break;
    case Fault::ConfigRefused:
        c.configRefused = true;
        break;
    case Fault::BoardAbsent:
        c.mode = BoardMode::Absent;
        break;
    case Fault::Bootloader:
        c.mode = BoardMode::Bootloader;
        break;
    case Fault::LatchUnreadable:
        c.latchUnreadable = true;
        break;
    case Fault::SplitReads:
        c.readByteStretchMs = 1 + static_cast<int>(rng() % 10);
        break;
    case Fault::NoReadResponse:
        c.readResponsesNeverCome = true;
        break;
    case Fault::ExtraReadBytes:
        c.readBytesDelta = 1 + static_cast<int>(rng() % 100);
        break;
    case Fault::MalformedRead:
        c.malformedReadCount = true;
        break;
    case Fault::StrayReports:
        c.strayInReports = true;
        break;
    case Fault::EmptyReadResponses:
        c.emptyReadResponses = static_cast<int>(rng() % 40);
        break;
    case Fault::PulledCable:
        c.pullCableAtWrite = 1 + static_cast<int>(rng() % writes);
        break;
    // The board's timing: below the chip's 25 ms SCL-low time-out, and (reads) past it.
    case Fault::SlowReads:
        c.readStretchMs = static_cast<int>(rng() % 25);
        break;
    case Fault::ReadsPastSclTimeout:
        c.readStretchMs = 26 + static_cast<int>(rng() % 200);
        break;
    case Fault::SlowWrites:
        c.writeStretchMs = static_cast<int>(rng() % 25);
        break;
    case Fault::TrailingEmptyResponse:
        c.trailingEmptyResponse = true;
        break;
    case Fault::SlowBootloader:
        c.bootloaderStartMs = static_cast<int>(rng() % 1000);
        break;
    case Fault::RefusedCommand: {
        static const int commands[] = {0x0F, 0x01, 0x41, 0x02};
        c.refuseCommand = commands[rng() % 4];
        break;
    }
    // No fault of the unit: none at all, or the image vanishing (set up with the run); Count is no fault.
    case Fault::None:
    case Fault::ImageVanishes:
    case Fault::Count:
        break;
    }
    return plan;
}

// A file a technician might save under the image's name by mistake: an archive, a program, text.
void MakeNotFirmware(std::vector<uint8_t>& image, uint64_t kind)
{
    static const char* const heads[] = {"\177ELF", "PK\x03\x04", "PK\x05\x06"};
    const std::string hexLine = ":100000000C9434000C9446000C9446000C9446006A\r\n";
    for (size_t i = 0; i < image.size(); ++i) {
        if (kind % 4 == 3)
            image[i] = static_cast<uint8_t>(hexLine[i % hexLine.size()]);
        else if (i < 4)
            image[i] = static_cast<uint8_t>(heads[kind % 4][i]);
    }
}

struct Tally {
    int runs = 0;
    int succeeded = 0;
    int failed = 0;
};

}  // namespace

int main()
{
    const char* runsText = std::getenv("VORNIC_SOAK_RUNS");
    const char* seedText = std::getenv("VORNIC_SOAK_SEED");
    const int runs = runsText != nullptr ? std::atoi(runsText) : 3000;
    const bool fromClock = seedText != nullptr && std::string(seedText) == "clock";
    const uint64_t seed = fromClock ? static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count())
                          : seedText != nullptr ? std::strtoull(seedText, nullptr, 0)
                                                : 1;
    std::map<Fault, Tally> byFault;
    int violations = 0;
    ScratchFolder folder;

    for (int run = 0; run < runs; ++run) {
        std::mt19937_64 rng(seed + static_cast<uint64_t>(run));
        const Plan plan = MakePlan(rng);
        std::vector<uint8_t> image = MakeImage(plan.imageSize, static_cast<uint8_t>(rng()));
        if (rng() % 16 == 0)
            MakeNotFirmware(image, rng());
        const char* file = plan.variant2 ? "DATA1.bin" : "DATA.bin";
        folder.Remove("DATA.bin");
        folder.Remove("DATA1.bin");
        if (plan.variantFilePresent)
            folder.Write(file, image);

        StartFreshUnit(plan.config);
        if (plan.fault == Fault::ImageVanishes) {
            EmulatedUnitOnBusWrite([&](const BusEvent& e) {
                if (e.address == 0x78)
                    folder.Remove(file);
            });
        }
        const ToolRun result = Capture(RunUpdater);

        std::string problem;
        const bool successLines = result.out.find("Updated succesfully to FW version") != std::string::npos;
        const bool imageFits = plan.imageSize > 0 && plan.imageSize <= kMaxImageSize &&
                               NotFirmwareKind(image.data(), image.size()) == nullptr;
        const size_t blocks = imageFits ? BlockCount(plan.imageSize) : 0;
        // The pauses, one response time-out for each of the two reads (and the frame of its last
        // report), and per write its frame and what the chip may hold it for: the bus time of the
        // write before it (under 4 ms) and the board's stretch.
        const uint64_t writes = 2 + blocks * 33;
        const uint64_t timeBound = 2 * (1000 + 1) + 10 + (imageFits ? 1000 + blocks * 215 : 0) +
                                   writes * (1 + 4 + static_cast<uint64_t>(plan.config.writeStretchMs));
        if (result.status == 0) {
            if (!successLines || !result.err.empty())
                problem = "exit 0 without the success lines, or with an error line";
            else if (!plan.variantFilePresent || !imageFits || FlashOverImage(plan.imageSize) != PaddedToBlocks(image))
                problem = "exit 0 but the flash does not hold the image";
        } else if (result.status != -1) {
            problem = "exit status neither 0 nor -1";
        } else if (successLines) {
            problem = "success lines on a failed run";
        } else if (result.err.empty() || result.err.back() != '\n') {
            problem = "failed run without a whole line on standard error";
        }
        if (problem.empty() && Harmless(plan.fault) && plan.variantFilePresent && imageFits && result.status != 0)
            problem = "a run that should have succeeded failed";
        // A run past the device check must have reported the board as it is.
        const bool pastCheck = result.out.find("Already in bootloader") != std::string::npos ||
                               result.out.find("Current FW version") != std::string::npos;
        const std::string boardLine = plan.fault == Fault::Bootloader
                                          ? std::string("Already in bootloader\r\n")
                                          : "Current FW version " + std::to_string(plan.config.versionMajor) + "." +
                                                std::to_string(plan.config.versionMinor) + "\n";
        if (problem.empty() && pastCheck && result.out.find(boardLine) == std::string::npos)
            problem = "the board's state was misreported";
        if (problem.empty() && EmulatedBridgeIsOpen())
            problem = "the bridge was left open";
        // Only a board that stretches its writes keeps a transfer on the bus past the tool's next request.
        if (problem.empty() && plan.fault != Fault::SlowWrites && EmulatedRequestsMetBusyChip() != 0)
            problem = std::to_string(EmulatedRequestsMetBusyChip()) + " requests met a busy chip";
        if (problem.empty() && NowMs() > timeBound)
            problem = "waited " + std::to_string(NowMs()) + " ms, more than " + std::to_string(timeBound);
        if (!problem.empty()) {
            ++violations;
            std::printf(
                "VIOLATION (VORNIC_SOAK_SEED=%llu, run %d: fault '%s', image %zu bytes): %s\n"
                "  stdout: %s\n  stderr: %s\n",
                static_cast<unsigned long long>(seed) + static_cast<unsigned long long>(run), run, Name(plan.fault),
                plan.imageSize, problem.c_str(), result.out.c_str(), result.err.c_str());
        }
        Tally& tally = byFault[plan.fault];
        ++tally.runs;
        ++(result.status == 0 ? tally.succeeded : tally.failed);
    }

    std::printf(
        "soak: %d runs from seed %llu (a run with seed S is repeated by VORNIC_SOAK_SEED=S VORNIC_SOAK_RUNS=1)\n", runs,
        static_cast<unsigned long long>(seed));
    int succeeded = 0;
    for (const auto& [fault, tally] : byFault) {
        std::printf("  %-28s %5d runs, %5d ended 0, %5d ended -1\n", Name(fault), tally.runs, tally.succeeded,
                    tally.failed);
        succeeded += tally.succeeded;
    }
    std::printf("soak outcomes: %d ended 0, %d ended -1, %d invariant violations\n", succeeded, runs - succeeded,
                violations);
    return violations == 0 ? 0 : 1;
}
