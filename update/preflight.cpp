/*
 * Decides from what has been read of a unit whether the updater reads on, stops or updates.
 * Preflight walks the readings in the updater's order. A part not yet tried returns a default
 * plan, whose action is ReadOn. The first failure returns a Stop plan, which Stop builds with its
 * failure line. A loaded image yields an Update plan with both versions, the block count and the
 * pauses.
 */
#include "update/preflight.h"

#include "update/failure_lines.h"
#include "update/image_transfer.h"

namespace {

UpdatePlan Stop(UpdateStep step, Cause cause)
{
    UpdatePlan plan;
    plan.action = PlanAction::Stop;
    plan.step = step;
    plan.cause = cause;
    plan.line = FailureLine(step, cause);
    return plan;
}

}  // namespace

std::string BoardFirmwareText(uint8_t major, uint8_t minor)
{
    return std::to_string(major) + "." + std::to_string(minor);
}

std::string ImageFirmwareText(uint8_t versionByte)
{
    // A version byte of 5 gives "1.5"; the part before the dot is always 1.
    return "1." + std::to_string(versionByte);
}

UpdatePlan Preflight(const UnitReading& read)
{
    // The updater's steps, in its order: open, configuration, the board, the latch, the image.
    if (!read.openTried)
        return {};
    if (read.openCause != Cause::None)
        return Stop(UpdateStep::Open, read.openCause);
    if (!read.configureTried)
        return {};
    if (read.configureCause != Cause::None)
        return Stop(UpdateStep::Configure, read.configureCause);
    if (read.board == BoardState::NotRead)
        return {};
    if (read.board == BoardState::NotAnswering)
        return Stop(UpdateStep::FindBoard, read.boardCause);
    if (!read.latchTried)
        return {};
    if (read.latch < 0)
        return Stop(UpdateStep::ReadLatch, read.latchCause);
    if (!read.imageTried)
        return {};
    if (read.image != ImageResult::Ok)
        return Stop(UpdateStep::LoadImage, ImageCause(read.image));
    UpdatePlan plan;
    plan.action = PlanAction::Update;
    // A board waiting in its bootloader leaves fromFirmware empty.
    if (read.board == BoardState::Running)
        plan.fromFirmware = BoardFirmwareText(read.major, read.minor);
    plan.toFirmware = ImageFirmwareText(read.versionByte);
    plan.file = read.imageFile;
    plan.blocks = BlockCount(read.imageSize);
    plan.pausesMs = UpdatePausesMs(plan.blocks);
    return plan;
}
