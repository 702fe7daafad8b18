#pragma once
// What vornic-info learns about the attached bridges and their boards. Gathered by survey.cpp,
// printed by text_report.cpp or json_report.cpp; nothing here prints.
#include "bridge/bridge.h"
#include "update/firmware_image.h"
#include "update/preflight.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Denied: this user may not open it; WrongPart: it answers as another part than the CP2112, which the
// updater refuses too; Failed: the system refused the open for another reason.
enum class OpenResult { Opened, InUse, Denied, WrongPart, Failed };

// One register read, timed step by step (timed_read.h): what the updater's own read saw, and around it.
struct TimedRead : ReadObservation {
    uint8_t address = 0;
    uint8_t reg = 0;
    uint8_t bytesWanted = 0;
    bool ok = false;                  // every byte wanted came
    bool emptyResponseAfter = false;  // one more read response, without data, followed the last
};

struct Timing {
    bool lengthsKnown = false;
    uint16_t inputLength = 0;
    uint16_t outputLength = 0;
    uint16_t featureLength = 0;
    uint16_t descriptorLength = 0;  // 0 where the platform does not show the descriptor
    std::vector<TimedRead> reads;
};

// The image file the updater would take for the variant, as its own checks see it.
struct ImageFacts {
    std::string file;
    ImageResult result = ImageResult::NotFound;  // LoadImage's
    size_t size = 0;                             // the rest only when result is ImageResult::Ok
    size_t blocks = 0;
    uint8_t versionByte = 0;
    const char* notFirmwareKind = nullptr;  // ImageResult::NotFirmware: what the file is ("an HTML page")
};

struct BridgeFacts {
    int number = 0;  // 1-based, in the updater's order
    BridgeListing listing;
    bool updaterOpens = false;
    OpenResult open = OpenResult::Failed;
    bool versionKnown = false;
    uint8_t partNumber = 0;
    uint8_t deviceVersion = 0;
    bool configured = false;
    Cause configureCause = Cause::None;
    BoardState board = BoardState::NotRead;
    uint8_t major = 0;
    uint8_t minor = 0;
    Cause boardCause = Cause::None;  // BoardState::NotAnswering: why the bootloader's probe failed
    int latch = -1;                  // -1: not read
    Cause latchCause = Cause::None;
    int variant = 0;  // 0: unknown (latch not read)
    bool imageChecked = false;
    ImageFacts image;
    bool timed = false;
    Timing timing;
    // What the updater does with this unit, decided once from what was read (update/preflight.h).
    UpdatePlan plan;
};

struct InfoFacts {
    std::vector<BridgeFacts> bridges;
};

// vornic-info's exit statuses (its --help lists them).
enum class InfoStatus : int {
    Read = 0,  // every bridge was read, and vornic-update would update the unit it opens
    UsageError = 1,
    NoBridge = 2,
    NotOpened = 3,         // a bridge could not be opened or set up
    UpdaterWouldStop = 4,  // vornic-update would stop without writing
};

// The status a survey ends with (never UsageError).
InfoStatus InfoExitStatus(const InfoFacts& facts);
