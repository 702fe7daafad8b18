/*
 * Runs one unit's attempt on its own thread. Attempt opens the bridge, waiting while another
 * program holds it, reads the board through ReadUnit, applies Preflight and the version rule,
 * checks that the slot still holds the unit that was read, then enters the bootloader, transfers
 * the image and leaves the bootloader. UnitTransferEvents reports each tenth of the transfer and
 * watches for Abandon between blocks. Every return of Run goes through Finish, which closes the
 * bridge, fills in the timings, writes the record and pushes the Finished event.
 */
#include "station/unit_update.h"

#include "clock/wait.h"
#include "station/line_text.h"
#include "station/stop_request.h"
#include "station/unit_choice.h"
#include "station/utc_time.h"
#include "update/device_commands.h"
#include "update/failure_lines.h"
#include "update/image_transfer.h"
#include "update/progress.h"

#include <string>

namespace {

// Progress is reported in whole tenths: 10, 20, ..., 100.
constexpr unsigned kProgressStep = 10;

const char* const kNotStartedLine = "Not started: the station was asked to stop before this unit's update began.";
const char* const kAbandonedLine =
    "Abandoned: the board waits in its bootloader. Run the station again on this unit to finish it.";
const char* const kSlotChangedLine = "ERROR: The slot no longer holds the bridge that was read. Nothing was written.";

// The two known codes are mapped first; any other failure takes the bridge's own last cause, or
// IoError when it names none.
Cause OpenCause(int opened, const Bridge& bridge)
{
    if (opened == kBridgeInUse)
        return Cause::InUse;
    if (opened == kBridgeWrongPart)
        return Cause::WrongPart;
    return bridge.LastCause() != Cause::None ? bridge.LastCause() : Cause::IoError;
}

// The transfer's events for one unit: a Progress event at every tenth, the first failed write's
// step kept, and on Abandon the bridge closed, so that nothing more reaches the board.
class UnitTransferEvents : public TransferEvents {
public:
    UnitTransferEvents(Bridge& bridge, UnitState& state, EventQueue& events)
        : bridge_(bridge), state_(state), events_(events)
    {
    }

    void BlockSent(size_t block, size_t blocks) override
    {
        // block + 1 counts the block just sent, and the figure is rounded down to a multiple of
        // 10: a figure of 37 gives 30.
        const unsigned tenth = ProgressFigure(block + 1, blocks) / kProgressStep * kProgressStep;
        // Only a rise pushes an event, so the blocks within one tenth give a single Progress
        // event.
        if (tenth > state_.percent) {
            state_.percent = tenth;
            events_.Push({UnitEventKind::Progress, state_});
        }
        // Not acted on after the last block, so a transfer that has sent everything goes on to its
        // end.
        if (CurrentStopLevel() == StopLevel::Abandon && block + 1 < blocks) {
            abandoned_ = true;
            bridge_.Close();
        }
    }

    void StepFailed(UpdateStep step, Cause cause) override
    {
        // Failures after the close for Abandon follow from the close and are not kept; of the
        // others, only the first is kept.
        if (!abandoned_ && failedLine_ == nullptr)
            failedLine_ = FailureLine(step, cause);
    }

    bool Abandoned() const { return abandoned_; }
    // The empty text when no step failed.
    const char* FailedLine() const { return failedLine_ != nullptr ? failedLine_ : ""; }

private:
    Bridge& bridge_;
    UnitState& state_;
    EventQueue& events_;
    bool abandoned_ = false;
    const char* failedLine_ = nullptr;
};

class Attempt {
public:
    // The start time and the thread's overshoot so far are taken here, so Finish reports only what
    // this attempt added.
    explicit Attempt(const UnitJob& job) : job_(job), startedMs_(NowMs()), overshootAtStart_(ThreadWaitOvershoot())
    {
        state_.number = job.number;
        state_.slot = job.listing.slot;
        state_.hasSerial = job.listing.hasSerial;
        state_.serial = job.listing.serial;
    }

    UnitState Run();

private:
    // 0, or Bridge::Open's failure; kBridgeInUse when the station was asked to stop while another
    // program held the unit.
    int Open();
    UnitState Finish(UnitResult result, const std::string& line = "");

    const UnitJob& job_;
    uint64_t startedMs_;
    WaitOvershoot overshootAtStart_;
    UnitState state_;
    Bridge bridge_;
};

int Attempt::Open()
{
    // The InUse event is pushed once, on the first refusal, not on each retry.
    bool toldInUse = false;
    for (;;) {
        const int opened = bridge_.Open(job_.listing);
        if (opened != kBridgeInUse)
            return opened;
        // Another program is writing this unit: wait for it to let go, unless the station is asked
        // to stop.
        if (!toldInUse) {
            toldInUse = true;
            job_.events->Push({UnitEventKind::InUse, state_});
        }
        // Checked after the event, so the display learns that the unit was held even when a stop
        // was already asked; Run then records InUse.
        if (CurrentStopLevel() != StopLevel::None)
            return opened;
        WaitMs(kInUseRetryMs);
    }
}

UnitState Attempt::Finish(UnitResult result, const std::string& line)
{
    // The bridge is closed first, on every outcome, before the record and the event go out.
    bridge_.Close();
    state_.result = result;
    state_.stopLine = line;
    state_.durationMs = NowMs() - startedMs_;
    const WaitOvershoot over = ThreadWaitOvershoot();
    state_.overshootUs = over.totalUs - overshootAtStart_.totalUs;
    state_.longestOvershootUs = over.longestUs;
    state_.endedUtc = UtcNowText();
    // logged is false when there is no recorder or when Record reports failure.
    state_.logged = job_.recorder != nullptr && job_.recorder->Record(state_);
    // Pushed after the record, so the Finished event tells whether the record reached the log.
    job_.events->Push({UnitEventKind::Finished, state_});
    return state_;
}

UnitState Attempt::Run()
{
    // A stop asked before anything is opened leaves the unit untouched.
    if (CurrentStopLevel() != StopLevel::None)
        return Finish(UnitResult::NotStarted, kNotStartedLine);
    const int opened = Open();
    // Still held by the other program when the station was asked to stop: left alone.
    if (opened == kBridgeInUse)
        return Finish(UnitResult::InUse, WithoutLineEnd(FailureLine(UpdateStep::Open, Cause::InUse)));
    if (opened != 0)
        return Finish(UnitResult::Failed, WithoutLineEnd(FailureLine(UpdateStep::Open, OpenCause(opened, bridge_))));

    const UnitReading read = ReadUnit(bridge_, *job_.images);
    // The image is chosen only from a latch that was read; a negative latch is a failed read, and
    // the image fields then stay empty.
    if (read.latchTried && read.latch >= 0) {
        const StationImage& image = job_.images->Of(VariantOfLatch(read.latch));
        state_.variant = image.variant;
        state_.file = image.file;
        state_.sha256 = image.sha256;
        state_.toFirmware = image.version;
    }
    // boardRead covers both answering states; a board that does not answer leaves it false.
    state_.boardRead = read.board == BoardState::Running || read.board == BoardState::Bootloader;
    state_.inBootloader = read.board == BoardState::Bootloader;
    if (read.board == BoardState::Running)
        state_.fromFirmware = BoardFirmwareText(read.major, read.minor);
    const UpdatePlan plan = Preflight(read);
    // Preflight decides from everything read whether to go on; a Stop plan's line is the failure
    // recorded.
    if (plan.action == PlanAction::Stop)
        return Finish(UnitResult::Failed, WithoutLineEnd(plan.line));
    job_.events->Push({UnitEventKind::Read, state_});

    if (read.board == BoardState::Running) {
        // Only a running board has a version to compare; a board found in its bootloader goes on
        // to the write.
        const VersionDecision decision = DecideVersion(read.major, read.minor, read.versionByte, job_.allowed);
        if (decision == VersionDecision::UpToDate)
            return Finish(UnitResult::UpToDate);
        if (decision == VersionDecision::Newer)
            return Finish(UnitResult::Newer);
    }
    // Checked again because reading the unit takes time: a stop asked meanwhile still leaves the
    // board unwritten.
    if (CurrentStopLevel() != StopLevel::None)
        return Finish(UnitResult::NotStarted, kNotStartedLine);
    // The port may have been given to another unit since the listing (unplugged and another plugged
    // in, or the system renamed it): write only the unit that was read.
    if (!SlotStillHolds(job_.listing, ListBridges()))
        return Finish(UnitResult::Failed, kSlotChangedLine);

    const Cause entered = EnterBootloader(bridge_);
    if (entered != Cause::None)
        return Finish(UnitResult::Failed, WithoutLineEnd(FailureLine(UpdateStep::EnterBootloader, entered)));
    job_.events->Push({UnitEventKind::Updating, state_});
    UnitTransferEvents transfer(bridge_, state_, *job_.events);
    // The transfer events raise state_.percent in place, so the Finished state carries the last
    // tenth reached.
    const Cause sent = TransferImage(bridge_, job_.images->Of(state_.variant).image, transfer);
    // Tested before the cause, so the writes that fail after the close for Abandon are not
    // recorded as a failure.
    if (transfer.Abandoned())
        return Finish(UnitResult::Abandoned, kAbandonedLine);
    // A unit whose transfer failed is not sent ExitBootloader: its board must stay in its bootloader,
    // where the next run finds it and writes it whole.
    if (sent != Cause::None)
        return Finish(UnitResult::Failed, WithoutLineEnd(transfer.FailedLine()));
    const Cause exited = ExitBootloader(bridge_);
    if (exited != Cause::None)
        return Finish(UnitResult::Failed, WithoutLineEnd(FailureLine(UpdateStep::ExitBootloader, exited)));
    return Finish(UnitResult::Updated);
}

}  // namespace

UnitReading ReadUnit(Bridge& bridge, const StationImages& images)
{
    UnitReading read;
    read.openTried = true;
    read.configureTried = true;
    // Configure returns 0 on success; otherwise the bridge's last cause says why.
    read.configureCause = bridge.Configure() == 0 ? Cause::None : bridge.LastCause();
    // Preflight is asked after each step, so the reading stops just where the updater would, and
    // the fields of steps not reached stay unset.
    if (Preflight(read).action == PlanAction::Stop)
        return read;
    if (ReadVersion(bridge, &read.major, &read.minor) == Cause::None) {
        read.board = BoardState::Running;
    } else {
        // A board that does not answer the version read is probed for its bootloader; only when
        // that fails too is it NotAnswering.
        read.boardCause = ProbeBootloader(bridge);
        read.board = read.boardCause == Cause::None ? BoardState::Bootloader : BoardState::NotAnswering;
    }
    if (Preflight(read).action == PlanAction::Stop)
        return read;
    read.latchTried = true;
    read.latch = bridge.ReadVariantLatch();
    read.latchCause = read.latch < 0 ? bridge.LastCause() : Cause::None;
    if (Preflight(read).action == PlanAction::Stop)
        return read;
    const StationImage& image = images.Of(VariantOfLatch(read.latch));
    read.imageTried = true;
    read.image = image.result;
    // imageFile points into the StationImage's own string, so it stays valid only while `images`
    // lives.
    read.imageFile = image.file.c_str();
    read.imageSize = image.image.bytes.size();
    // The version byte is taken only from an image that loaded; 0 otherwise.
    read.versionByte = image.result == ImageResult::Ok ? ImageVersionByte(image.image) : 0;
    return read;
}

UnitState UpdateUnit(const UnitJob& job)
{
    Attempt attempt(job);
    return attempt.Run();
}
