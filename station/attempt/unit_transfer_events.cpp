/*
 * Receives TransferImage's callbacks for one unit, pushing Progress as tenths rise.
 */
#include "station/attempt/unit_transfer_events.h"

#include "station/stop/stop_request.h"
#include "update/failure_lines.h"
#include "update/progress.h"

namespace {

constexpr unsigned kProgressStep = 10;

}  // namespace

void UnitTransferEvents::BlockSent(size_t block, size_t blocks)
{
    // Rounds down to a multiple of 10, so a figure of 37 gives 30.
    const unsigned tenth = ProgressFigure(block + 1, blocks) / kProgressStep * kProgressStep;
    if (tenth > state_.percent) {
        state_.percent = tenth;
        events_.Push({UnitEventKind::Progress, state_});
    }
    // Abandon never closes the bridge after the last block.
    if (CurrentStopLevel() == StopLevel::Abandon && block + 1 < blocks) {
        abandoned_ = true;
        bridge_.Close();
    }
}

void UnitTransferEvents::StepFailed(UpdateStep step, Cause cause)
{
    // Keeps only the first failure, and none after an Abandon close.
    if (!abandoned_ && failedLine_ == nullptr)
        failedLine_ = FailureLine(step, cause);
}
