#pragma once
// One unit as the station knows it, and what a unit's thread tells the rest of the station: each
// change of its state, as a copy, so that nobody else reads the state while the thread writes it.
#include <cstddef>
#include <cstdint>
#include <string>

enum class UnitResult {
    Pending,     // not finished yet
    Writing,     // about to enter the bootloader: the record left before the board is touched
    Updated,     // every block written and the bootloader left
    UpToDate,    // already runs the image's version: nothing written
    Newer,       // runs a newer version than the image's: not taken back
    Failed,      // a step failed; stopLine says which
    Abandoned,   // stopped mid-transfer: the board waits in its bootloader
    NotStarted,  // the station was stopped before this unit's update began: nothing written
    InUse,       // another program held it throughout: left alone, nothing sent
};

// What became of an updated unit after its power cycle.
enum class Confirmation {
    None,          // it was not updated: nothing to confirm
    Off,           // updated, and the station was told not to confirm
    Confirmed,     // it came back running the image's version
    OtherVersion,  // it came back running another version (afterPowerCycle)
    Bootloader,    // it came back waiting in its bootloader: the update did not take
    Removed,       // another unit came into its slot first
    NotBack,       // it did not come back within the window
    Unreadable,    // it came back, but its version could not be read within the window
    Stopped,       // the station was told to abandon the running units while it waited
    SameVersion,   // it ran the image's version before the write and after it: its version proves nothing
};

struct UnitState {
    size_t number = 0;  // 1, 2, ... in the order the units were chosen
    std::string slot;
    bool hasSerial = false;
    std::string serial;
    bool serialTellsApart = false;  // no other bridge attached when it was chosen had its serial
    int variant = 0;                // 0 until the latch is read
    bool boardRead = false;         // the board's state below is known
    bool inBootloader = false;      // the board was found waiting in its bootloader
    std::string fromFirmware;       // "1.4" for a running board
    std::string toFirmware;         // "1.5" once the image is known
    std::string file;               // the image file of its variant
    std::string sha256;             // the image's hash, once it is known
    unsigned percent = 0;           // of the transfer, in steps of 10
    UnitResult result = UnitResult::Pending;
    Confirmation confirmation = Confirmation::None;
    std::string afterPowerCycle;  // what it ran when it came back: "1.5", "bootloader", or nothing
    bool again = false;           // its board came back in its bootloader and is updated again at once
    bool updatedEarlier = false;  // left alone: updated earlier in this run, and runs the image's version
    std::string claimedPath;      // the device in its slot that is this unit when the attempt ends; "" for none
    std::string stopLine;         // why it failed, did not start, was abandoned or was not confirmed; without line end
    uint64_t durationMs = 0;      // from the start of the attempt to its end
    uint64_t overshootUs = 0;     // how far its pauses ran past their lengths, in all
    uint64_t longestOvershootUs = 0;
    std::string endedUtc;  // "2025-01-31T12:34:56Z"
    bool logged = false;   // its record is in the log
};

enum class UnitEventKind {
    InUse,               // another program holds the bridge; the unit waits for it
    Read,                // the board, its variant and what will be done are known
    Updating,            // it entered its bootloader and the transfer runs
    Progress,            // the transfer passed another 10 %
    AwaitingPowerCycle,  // updated: the station waits for it to come back after its power cycle
    Finished,            // the attempt is over: `result` says how
};

struct UnitEvent {
    UnitEventKind kind = UnitEventKind::Read;
    UnitState state;
};

const char* UnitResultName(UnitResult result);
// "confirmed", "other-version", ...; "" for None.
const char* ConfirmationName(Confirmation confirmation);
