#pragma once
// From what was read of a unit to what the updater does with it: a plan (from, to, file, blocks,
// pauses) or the step it stops at, with the exact line. One decision, in the updater's order, for
// the updater that carries it out and for vornic-info that shows it.
#include "bridge/cause.h"
#include "update/firmware_image.h"
#include "update/update_step.h"

#include <cstddef>
#include <cstdint>
#include <string>

enum class BoardState { NotRead, Running, Bootloader, NotAnswering };

// What has been read so far; each part is looked at only once the parts before it let the run go on.
struct UnitReading {
    bool openTried = false;
    Cause openCause = Cause::None;  // Cause::None: it opened
    bool configureTried = false;
    Cause configureCause = Cause::None;
    BoardState board = BoardState::NotRead;
    uint8_t major = 0;  // for BoardState::Running
    uint8_t minor = 0;
    Cause boardCause = Cause::None;  // for BoardState::NotAnswering: why the bootloader's probe failed
    bool latchTried = false;
    int latch = -1;  // -1: it could not be read
    Cause latchCause = Cause::None;
    bool imageTried = false;
    ImageResult image = ImageResult::NotFound;
    const char* imageFile = "";
    size_t imageSize = 0;  // with ImageResult::Ok
    uint8_t versionByte = 0;
};

enum class PlanAction { ReadOn, Stop, Update };

struct UpdatePlan {
    PlanAction action = PlanAction::ReadOn;  // ReadOn: nothing stops the run yet, and more must be read
    // Stop:
    UpdateStep step = UpdateStep::Open;
    Cause cause = Cause::None;
    const char* line = "";  // the updater's line, with its line end
    // Update:
    std::string fromFirmware;  // "1.4"; empty when the board waits in its bootloader
    std::string toFirmware;    // the image's version as the updater announces it, "1.5"
    std::string file;
    size_t blocks = 0;
    uint64_t pausesMs = 0;  // the run takes at least this long
};

UpdatePlan Preflight(const UnitReading& read);

// The running firmware's version as the updater shows it: "M.m".
std::string BoardFirmwareText(uint8_t major, uint8_t minor);

// The image's version as the updater shows it after "FW version ": "1.<version byte>".
std::string ImageFirmwareText(uint8_t versionByte);
