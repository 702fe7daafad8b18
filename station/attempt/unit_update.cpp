#include "station/attempt/unit_update.h"

#include "clock/wait.h"
#include "station/attempt/power_cycle_confirmation.h"
#include "station/attempt/power_cycle_watch.h"
#include "station/attempt/unit_open.h"
#include "station/attempt/unit_reading.h"
#include "station/attempt/unit_transfer_events.h"
#include "station/stop/stop_request.h"
#include "station/unit/line_text.h"
#include "station/unit/utc_time.h"
#include "update/device_commands.h"
#include "update/failure_lines.h"
#include "update/image_transfer.h"

#include <string>

namespace {

const char* const kNotStartedLine = "Not started: the station was asked to stop before this unit's update began.";
const char* const kAbandonedLine =
    "Abandoned: the board waits in its bootloader. Run the station again on this unit to finish it.";
const char* const kSlotChangedLine = "ERROR: The slot no longer holds the bridge that was read. Nothing was written.";
const char* const kLogWaitsLine = "Not started: the log does not take records, and no board is written without one.";

// One attempt at one unit, in the updater's steps: each step ends the attempt (Finish) or hands it
// to the next: open, read and decide, write, confirm.
class Attempt {
public:
    Attempt(const UnitJob& job, int retriesLeft)
        : job_(job), retriesLeft_(retriesLeft), startedMs_(NowMs()), overshootAtStart_(ThreadWaitOvershoot()),
          state_(StartingState(job))
    {
    }

    // Opens the unit's bridge, and goes on to read it.
    UnitState Run();

    // The device that came back after the power cycle, when one did and was the unit.
    const BridgeListing& CameBack() const { return cameBack_; }

private:
    // Takes what was read of the board, its variant and its image: stops where the updater would,
    // and lets the version rule decide whether it is written.
    UnitState Read(const UnitReading& read);
    // Leaves the `writing` record, then EnterBootloader, the transfer and ExitBootloader.
    UnitState Write();
    // After the update: the wait for its power cycle, unless the station was told not to confirm.
    UnitState Confirm();
    UnitState Finish(UnitResult result, const std::string& line = "");
    // Leaves the `writing` record before the board is touched; false when the log did not take it.
    bool RecordWriting();

    const UnitJob& job_;
    int retriesLeft_;  // how often a board that comes back in its bootloader is updated again
    BridgeListing cameBack_;
    uint64_t startedMs_;
    WaitOvershoot overshootAtStart_;
    UnitState state_;
    Bridge bridge_;
};

UnitState Attempt::Finish(UnitResult result, const std::string& line)
{
    bridge_.Close();
    state_.result = result;
    state_.stopLine = line;
    state_.durationMs = NowMs() - startedMs_;
    const WaitOvershoot over = ThreadWaitOvershoot();
    state_.overshootUs = over.totalUs - overshootAtStart_.totalUs;
    state_.longestOvershootUs = over.longestUs;
    if (state_.claimedPath.empty() && state_.confirmation != Confirmation::Removed)
        state_.claimedPath = job_.listing.path;
    state_.again =
        state_.confirmation == Confirmation::Bootloader && retriesLeft_ > 0 && CurrentStopLevel() == StopLevel::None;
    state_.endedUtc = UtcNowText();
    state_.logged = job_.recorder != nullptr && job_.recorder->Record(state_);
    job_.events->Push({UnitEventKind::Finished, state_});
    return state_;
}

bool Attempt::RecordWriting()
{
    if (job_.recorder == nullptr)
        return true;
    UnitState writing = state_;
    writing.result = UnitResult::Writing;
    writing.durationMs = NowMs() - startedMs_;
    writing.endedUtc = UtcNowText();
    return job_.recorder->RecordNow(writing);
}

UnitState Attempt::Run()
{
    if (CurrentStopLevel() != StopLevel::None)
        return Finish(UnitResult::NotStarted, kNotStartedLine);
    const int opened = OpenUnit(bridge_, job_.listing, [this] { job_.events->Push({UnitEventKind::InUse, state_}); });
    // Still held by the other program when the station was asked to stop: left alone.
    if (opened == kBridgeInUse)
        return Finish(UnitResult::InUse, WithoutLineEnd(FailureLine(UpdateStep::Open, Cause::InUse)));
    // Asked to stop while it could not be opened yet: nothing was sent to it.
    if (opened != 0 && opened != kBridgeWrongPart && CurrentStopLevel() != StopLevel::None)
        return Finish(UnitResult::NotStarted, kNotStartedLine);
    if (opened != 0)
        return Finish(UnitResult::Failed, WithoutLineEnd(FailureLine(UpdateStep::Open, OpenCause(opened, bridge_))));
    return Read(ReadUnit(bridge_, *job_.images));
}

UnitState Attempt::Read(const UnitReading& read)
{
    if (read.latchTried && read.latch >= 0) {
        const StationImage& image = job_.images->Of(VariantOfLatch(read.latch));
        state_.variant = image.variant;
        state_.file = image.file;
        state_.sha256 = image.sha256;
        state_.toFirmware = image.version;
    }
    state_.boardRead = read.board == BoardState::Running || read.board == BoardState::Bootloader;
    state_.inBootloader = read.board == BoardState::Bootloader;
    if (read.board == BoardState::Running)
        state_.fromFirmware = BoardFirmwareText(read.major, read.minor);
    const UpdatePlan plan = Preflight(read);
    if (plan.action == PlanAction::Stop)
        return Finish(UnitResult::Failed, WithoutLineEnd(plan.line));
    job_.events->Push({UnitEventKind::Read, state_});

    if (read.board == BoardState::Running) {
        const VersionDecision decision = DecideVersion(read.major, read.minor, read.versionByte, job_.allowed);
        if (decision == VersionDecision::UpToDate) {
            // The same unit again, when it was updated earlier in this run (a batch may share a
            // serial: only the board's version tells).
            state_.updatedEarlier = job_.updatedEarlier;
            return Finish(UnitResult::UpToDate);
        }
        if (decision == VersionDecision::Newer)
            return Finish(UnitResult::Newer);
    }
    return Write();
}

UnitState Attempt::Write()
{
    if (CurrentStopLevel() != StopLevel::None)
        return Finish(UnitResult::NotStarted, kNotStartedLine);
    // The port may have been given to another unit since the listing (unplugged and another plugged
    // in, or the system renamed it): write only the unit that was read.
    if (!SlotStillHolds(job_.listing, ListBridges()))
        return Finish(UnitResult::Failed, kSlotChangedLine);

    // What becomes of the board from here on is on disk before it begins: a station ended by a
    // crash, a kill or a power cut leaves this record with no later one for the slot.
    if (!RecordWriting())
        return Finish(UnitResult::NotStarted, kLogWaitsLine);
    const Cause entered = EnterBootloader(bridge_);
    if (entered != Cause::None)
        return Finish(UnitResult::Failed, WithoutLineEnd(FailureLine(UpdateStep::EnterBootloader, entered)));
    job_.events->Push({UnitEventKind::Updating, state_});
    UnitTransferEvents transfer(bridge_, state_, *job_.events);
    const Cause sent = TransferImage(bridge_, job_.images->Of(state_.variant).image, transfer);
    if (transfer.Abandoned())
        return Finish(UnitResult::Abandoned, kAbandonedLine);
    // A unit whose transfer failed is not sent ExitBootloader: its board must stay in its bootloader,
    // where the next run finds it and writes it whole.
    if (sent != Cause::None)
        return Finish(UnitResult::Failed, WithoutLineEnd(transfer.FailedLine()));
    const Cause exited = ExitBootloader(bridge_);
    if (exited != Cause::None)
        return Finish(UnitResult::Failed, WithoutLineEnd(FailureLine(UpdateStep::ExitBootloader, exited)));
    return Confirm();
}

UnitState Attempt::Confirm()
{
    if (job_.confirmWindowMs == 0) {
        state_.confirmation = Confirmation::Off;
        return Finish(UnitResult::Updated);
    }
    const std::string line = ConfirmPowerCycle(bridge_, job_, state_, &cameBack_);
    return Finish(UnitResult::Updated, line);
}

}  // namespace

UnitState UpdateUnit(const UnitJob& job)
{
    UnitJob next = job;
    for (int retries = job.bootloaderRetries;; --retries) {
        Attempt attempt(next, retries);
        UnitState state = attempt.Run();
        if (!state.again)
            return state;
        // This attempt's record is written; the next one starts with the device that came back.
        next.listing = attempt.CameBack();
    }
}
