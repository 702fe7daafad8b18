#pragma once
// Whether a unit that runs firmware gets the image: a unit already on the image's version is left as
// it is, and one on a newer version is not taken back, unless the technician asks for it. A board
// waiting in its bootloader runs nothing and is always written.
#include <cstdint>

enum class VersionDecision { Update, UpToDate, Newer };

struct VersionAllowances {
    bool reinstall = false;  // write a unit already on the image's version
    bool downgrade = false;  // write a unit on a newer version than the image's
};

// `major`.`minor` is what the board runs; the image holds 1.`imageMinor`.
VersionDecision DecideVersion(uint8_t major, uint8_t minor, uint8_t imageMinor, VersionAllowances allowed);
