#pragma once
// What vornic-update would do now with a unit: the updater's own preflight (update/preflight.h),
// decided once per bridge by the survey, put in the terms vornic-info shows.
#include "info/info_facts.h"

#include <cstdint>
#include <string>

enum class VerdictAction { Update, Stop, NotOpened };

struct Verdict {
    VerdictAction action = VerdictAction::NotOpened;
    std::string line;           // Stop: the updater's line, as it prints it but for the line end
    Cause cause = Cause::None;  // Stop: why that step failed
    // Update:
    std::string fromFirmware;  // the board's firmware, "1.4"; empty when it waits in its bootloader
    std::string toFirmware;    // the image's version as the updater shows it, "1.5"
    std::string file;
    size_t blocks = 0;
    uint64_t pausesMs = 0;  // the run takes at least this long
    int opensBridge = 0;    // NotOpened: the number of the bridge the updater opens; 0 for none
};

// For one bridge of the survey.
Verdict BridgeVerdict(const InfoFacts& facts, const BridgeFacts& bridge);

// For the run as a whole: the verdict on the bridge the updater opens, or, when it opens none, the
// stop at its open.
Verdict UpdaterVerdict(const InfoFacts& facts);

// The bridge the updater opens, or null when it opens none.
const BridgeFacts* UpdaterBridge(const InfoFacts& facts);

// One of the updater's lines as it prints it, without its line end.
std::string WithoutLineEnd(const char* line);
