/*
 * Maps each failure cause to the short name a report prints. The names are string literals, so the
 * pointer stays valid for the whole run and is never freed.
 */
#include "bridge/cause.h"

const char* CauseName(Cause cause)
{
    switch (cause) {
    case Cause::None:
        break;
    case Cause::NoBridge:
        return "no-bridge";
    case Cause::NoPermission:
        return "no-permission";
    case Cause::InUse:
        return "in-use";
    case Cause::WrongPart:
        return "wrong-part";
    case Cause::TimedOut:
        return "time-out";
    case Cause::NotAcknowledged:
        return "not-acknowledged";
    case Cause::TransferFailed:
        return "transfer-failed";
    case Cause::IoError:
        return "io-error";
    case Cause::Closed:
        return "closed";
    case Cause::ImageNotFound:
        return "image-not-found";
    case Cause::ImageEmpty:
        return "image-empty";
    case Cause::ImageTooLarge:
        return "image-too-large";
    case Cause::ImageShortRead:
        return "image-short-read";
    case Cause::ImageNotFirmware:
        return "image-not-firmware";
    }
    // Reached for None and for any value outside the listed causes, so a caller must check for
    // null before printing.
    return nullptr;
}
