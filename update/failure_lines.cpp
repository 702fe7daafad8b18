/*
 * Turns a failed update step and its cause into the line the updater prints, and turns LoadImage's
 * result into the cause that picks among the image lines. FailureLine scans the table for rows of
 * the step and prefers a row naming the exact cause. Otherwise it uses the step's Cause::None row
 * as the fallback. ImageCause is what lets LoadImage's failures reach their own lines.
 */
#include "update/failure_lines.h"

#include <iterator>

namespace {

struct FailureLineOf {
    UpdateStep step;
    Cause cause;  // Cause::None: for any cause the table does not name for this step
    const char* line;
};

// Row order inside a step does not change the result, because an exact cause returns at once.
constexpr FailureLineOf kLines[] = {
    // Another copy may be writing the board: the technician must wait, not go to the cables.
    {UpdateStep::Open, Cause::InUse, "ERROR: The unit is in use by another program. Wait until it has finished.\r\n"},
    {UpdateStep::Open, Cause::None,
     "ERROR: Could not open device. Make sure unit is powered on and USB cable is connected\r\n"},
    {UpdateStep::Configure, Cause::None, "ERROR: Could not configure device.\r\n"},
    {UpdateStep::FindBoard, Cause::None,
     "Cannot connect to the VORNIC. Make sure to connect power cable and USB cable\n"},
    // Guessing the variant could write the other board's firmware, so an unreadable latch ends the run.
    {UpdateStep::ReadLatch, Cause::None, "ERROR: Could not read the board variant from the bridge.\r\n"},
    {UpdateStep::LoadImage, Cause::ImageNotFound, "ERROR: Update file not found.\n"},
    {UpdateStep::LoadImage, Cause::ImageShortRead, "ERROR: Could not read update file.\r\n"},
    {UpdateStep::LoadImage, Cause::ImageEmpty, "ERROR: Update file is empty.\r\n"},
    {UpdateStep::LoadImage, Cause::ImageTooLarge,
     "ERROR: Update file is larger than 130560 bytes (255 blocks of 512 bytes).\r\n"},
    {UpdateStep::LoadImage, Cause::ImageNotFirmware, "ERROR: Update file is not a firmware image.\r\n"},
    {UpdateStep::EnterBootloader, Cause::None, "ERROR: Could not enter the bootload mode.\r\n"},
    {UpdateStep::SetBlockIndex, Cause::None, "ERROR: Could not perform SetBlockIndex.\r\n"},
    {UpdateStep::ISP_Update, Cause::None, "ERROR: Could not ISP_Update.\r\n"},
    {UpdateStep::ExitBootloader, Cause::None, "ERROR: Could not exit the bootloader mode.\r\n"},
};

}  // namespace

const char* FailureLine(UpdateStep step, Cause cause)
{
    // The scan remembers the step's fallback row while it keeps looking for an exact cause.
    const FailureLineOf* any = nullptr;
    for (const FailureLineOf& entry : kLines) {
        if (entry.step != step)
            continue;
        if (entry.cause == cause)
            return entry.line;
        if (entry.cause == Cause::None)
            any = &entry;
    }
    // Open with Cause::TransferFailed passes the InUse row and gets the open fallback. LoadImage
    // has no fallback row, so LoadImage with a cause it does not name gets the empty string.
    return any != nullptr ? any->line : "";
}

Cause ImageCause(ImageResult result)
{
    switch (result) {
    case ImageResult::Ok:
        break;
    case ImageResult::NotFound:
        return Cause::ImageNotFound;
    case ImageResult::Empty:
        return Cause::ImageEmpty;
    case ImageResult::TooLarge:
        return Cause::ImageTooLarge;
    case ImageResult::ShortRead:
        return Cause::ImageShortRead;
    case ImageResult::NotFirmware:
        return Cause::ImageNotFirmware;
    }
    // ImageResult::Ok comes here, because a good image has no cause to report.
    return Cause::None;
}
