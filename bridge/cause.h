#pragma once
// Why a step failed, kept from where it was found up to the program that reports it. One type for
// every floor: the image file's own causes are here beside the bridge's and the bus's.
enum class Cause {
    None,             // it did not fail
    NoBridge,         // no bridge attached, or none the updater takes
    NoPermission,     // this user may not open the bridge
    InUse,            // another program holds the bridge
    WrongPart,        // the device answers as another part than the CP2112
    TimedOut,         // the chip's answer did not come in time
    NotAcknowledged,  // nobody on the bus acknowledged the address
    TransferFailed,   // the bus transfer failed otherwise, or brought another length than asked
    IoError,          // the system failed the report or refused the device
    Closed,           // the bridge is closed (as after a failed write): nothing was sent
    ImageNotFound,    // the image file's own, as LoadImage finds them
    ImageEmpty,
    ImageTooLarge,
    ImageShortRead,
    ImageNotFirmware,
};

// The cause in a few words, for vornic-info ("time-out", "not-acknowledged", ...); null for None.
const char* CauseName(Cause cause);
