// The emulated unit chosen without recompiling: through VORNIC_EMU_* variables, or the same settings
// given as text (the whole-run scenarios of the tests name their units this way).
#include "emulator/unit_config.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Parses the whole text as one number in [low, high], with strtol's base 0, so "0x20" gives 32 and
// "010" gives 8. Trailing characters fail, as with "12ms", whose end points at 'm'. An
// out-of-range number also fails, and so does an overflowing one, which strtol clamps to LONG_MAX.
// On failure *value is left as it was.
bool ParseNumber(const std::string& text, long low, long high, long* value)
{
    char* end = nullptr;
    long parsed = std::strtol(text.c_str(), &end, 0);
    // The empty check is needed because strtol on "" stops at the terminator and returns 0, which
    // would otherwise pass as a valid 0.
    if (text.empty() || *end != '\0' || parsed < low || parsed > high)
        return false;
    *value = parsed;
    return true;
}

// Each bare name sets one or two fields; "access-denied" sets both openRefused and accessDenied. A
// "name=number" fault reads its number from just past the prefix, and each substr offset equals
// its prefix's length: "refuse=" is 7 characters, so "refuse=16" gives refuseCommand 16. A prefix
// whose number fails its range falls through every branch to false.
bool ApplyFault(const std::string& fault, EmulatedUnitConfig* config)
{
    long number = 0;
    if (fault == "no-bridge")
        config->bridges = 0;
    else if (fault == "no-serial-first")
        config->firstBridgeWithoutSerial = true;
    else if (fault == "open-refused")
        config->openRefused = true;
    else if (fault == "access-denied")
        config->openRefused = config->accessDenied = true;
    else if (fault == "config-refused")
        config->configRefused = true;
    else if (fault == "latch-unreadable")
        config->latchUnreadable = true;
    else if (fault == "split-reads")
        config->readByteStretchMs = 2;  // a board that delivers its answer a byte at a time
    else if (fault == "trailing-empty-response")
        config->trailingEmptyResponse = true;
    else if (fault == "no-read-response")
        config->readResponsesNeverCome = true;
    else if (fault == "extra-read-bytes")
        config->readBytesDelta = 1;
    else if (fault == "malformed-read")
        config->malformedReadCount = true;
    else if (fault == "stray-reports")
        config->strayInReports = true;
    else if (fault == "keeps-old-firmware")
        config->keepsOldFirmware = true;
    else if (fault.rfind("pull-cable-at=", 0) == 0 && ParseNumber(fault.substr(14), 1, 1000000, &number))
        config->pullCableAtWrite = static_cast<int>(number);
    else if (fault.rfind("empty-read-responses=", 0) == 0 && ParseNumber(fault.substr(21), 0, 100000, &number))
        config->emptyReadResponses = static_cast<int>(number);
    else if (fault.rfind("stretch-reads=", 0) == 0 && ParseNumber(fault.substr(14), 0, 10000, &number))
        config->readStretchMs = static_cast<int>(number);
    else if (fault.rfind("stretch-writes=", 0) == 0 && ParseNumber(fault.substr(15), 0, 10000, &number))
        config->writeStretchMs = static_cast<int>(number);
    else if (fault.rfind("bootloader-after=", 0) == 0 && ParseNumber(fault.substr(17), 0, 100000, &number))
        config->bootloaderStartMs = static_cast<int>(number);
    else if (fault.rfind("late-answers=", 0) == 0 && ParseNumber(fault.substr(13), 0, 100000, &number))
        config->lateAnswersMs = static_cast<int>(number);
    else if (fault.rfind("host-stall=", 0) == 0 && ParseNumber(fault.substr(11), 0, 100000, &number))
        config->hostStallMs = static_cast<int>(number);
    else if (fault.rfind("comes-back-in-bootloader=", 0) == 0 && ParseNumber(fault.substr(25), 0, 1000, &number))
        config->comesBackInBootloader = static_cast<int>(number);
    else if (fault.rfind("power-cycle-after=", 0) == 0 && ParseNumber(fault.substr(18), 1, 10000000, &number))
        config->powerCycleAfterExitMs = static_cast<int>(number);
    else if (fault.rfind("refuse=", 0) == 0 && ParseNumber(fault.substr(7), 0, 255, &number))
        config->refuseCommand = static_cast<int>(number);
    else
        return false;
    return true;
}

}  // namespace

// Reports the variable and value on stderr and returns false, so a caller can return the complaint
// directly as its own failure.
bool EmulatedUnitConfigComplaint(const char* variable, const std::string& value)
{
    std::fprintf(stderr, "emulated unit: %s=\"%s\" is not understood (see docs/dev/emulated-unit.md)\n", variable,
                 value.c_str());
    return false;
}

// The config is reset to its defaults first, and each null setting keeps its default. A later
// failure returns false with the earlier settings already written into *config.
bool EmulatedUnitConfigFromSettings(const char* board, const char* version, const char* latch, const char* faults,
                                    EmulatedUnitConfig* config)
{
    *config = EmulatedUnitConfig{};
    if (board != nullptr) {
        const std::string value = board;
        if (value == "running")
            config->mode = BoardMode::Running;
        else if (value == "bootloader")
            config->mode = BoardMode::Bootloader;
        else if (value == "absent")
            config->mode = BoardMode::Absent;
        else
            return EmulatedUnitConfigComplaint("VORNIC_EMU_BOARD", value);
    }
    if (version != nullptr) {
        const std::string value = version;
        // The version is "major.minor", split at the first dot, with each part 0 to 255. "1.2.3"
        // fails because "2.3" is not one whole number, and "1" fails for lack of a dot.
        const size_t dot = value.find('.');
        long major = 0;
        long minor = 0;
        if (dot == std::string::npos || !ParseNumber(value.substr(0, dot), 0, 255, &major) ||
            !ParseNumber(value.substr(dot + 1), 0, 255, &minor))
            return EmulatedUnitConfigComplaint("VORNIC_EMU_VERSION", value);
        config->versionMajor = static_cast<uint8_t>(major);
        config->versionMinor = static_cast<uint8_t>(minor);
    }
    if (latch != nullptr) {
        long value = 0;
        if (!ParseNumber(latch, 0, 255, &value))
            return EmulatedUnitConfigComplaint("VORNIC_EMU_LATCH", latch);
        config->latch = static_cast<uint8_t>(value);
    }
    if (faults != nullptr) {
        std::string list = faults;
        size_t start = 0;
        // Walks the comma-separated list, applying each item in order. For "split-reads,refuse=16"
        // the comma at 11 gives "split-reads", then start becomes 12, no comma follows,
        // "refuse=16" is applied and the loop breaks. Empty items, as in "a,,b" or after a
        // trailing comma, are skipped rather than refused.
        while (start <= list.size()) {
            size_t comma = list.find(',', start);
            std::string fault = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (!fault.empty() && !ApplyFault(fault, config))
                return EmulatedUnitConfigComplaint("VORNIC_EMU_FAULTS", fault);
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    return true;
}

// Unset variables come back from getenv as null, so they leave the matching defaults in place;
// with none set, the result is the default unit.
bool EmulatedUnitConfigFromEnvironment(EmulatedUnitConfig* config)
{
    return EmulatedUnitConfigFromSettings(std::getenv("VORNIC_EMU_BOARD"), std::getenv("VORNIC_EMU_VERSION"),
                                          std::getenv("VORNIC_EMU_LATCH"), std::getenv("VORNIC_EMU_FAULTS"), config);
}
