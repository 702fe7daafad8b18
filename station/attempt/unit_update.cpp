#include "station/attempt/unit_update.h"

#include "clock/wait.h"
#include "station/attempt/power_cycle_watch.h"
#include "station/stop/stop_request.h"
#include "station/unit/line_text.h"
#include "station/unit/utc_time.h"
#include "update/device_commands.h"
#include "update/failure_lines.h"
#include "update/image_transfer.h"
#include "update/progress.h"

#include <algorithm>
#include <string>

namespace {

constexpr unsigned kProgressStep = 10;

const char* const kNotStartedLine = "Not started: the station was asked to stop before this unit's update began.";
const char* const kAbandonedLine =
    "Abandoned: the board waits in its bootloader. Run the station again on this unit to finish it.";
const char* const kSlotChangedLine = "ERROR: The slot no longer holds the bridge that was read. Nothing was written.";
const char* const kLogWaitsLine = "Not started: the log does not take records, and no board is written without one.";
const char* const kRemovedLine = "Not confirmed: another unit came into its slot before it came back.";
const char* const kStoppedLine = "Not confirmed: the station was stopped before it came back.";

std::string NotBackLine(uint32_t windowMs)
{
    return "Not confirmed: it did not come back within " + std::to_string(windowMs / 1000) + " s.";
}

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
        const unsigned tenth = ProgressFigure(block + 1, blocks) / kProgressStep * kProgressStep;
        if (tenth > state_.percent) {
            state_.percent = tenth;
            events_.Push({UnitEventKind::Progress, state_});
        }
        if (CurrentStopLevel() == StopLevel::Abandon && block + 1 < blocks) {
            abandoned_ = true;
            bridge_.Close();
        }
    }

    void StepFailed(UpdateStep step, Cause cause) override
    {
        if (!abandoned_ && failedLine_ == nullptr)
            failedLine_ = FailureLine(step, cause);
    }

    bool Abandoned() const { return abandoned_; }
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
    Attempt(const UnitJob& job, int retriesLeft)
        : job_(job), retriesLeft_(retriesLeft), startedMs_(NowMs()), overshootAtStart_(ThreadWaitOvershoot())
    {
        state_.number = job.number;
        state_.slot = job.listing.slot;
        state_.hasSerial = job.listing.hasSerial;
        state_.serial = job.listing.serial;
        state_.serialTellsApart = job.serialTrusted;
    }

    UnitState Run();

    // The device that came back after the power cycle, when one did and was the unit.
    const BridgeListing& CameBack() const { return cameBack_; }

private:
    // After the update: waits for the unit to come back from its power cycle and reads what it runs.
    UnitState Confirm();
    // Reads what the board that came back runs; false when it does not answer yet.
    bool ReadAfterPowerCycle();
    // 0, or Bridge::Open's failure once kOpenTriesForMs have passed; kBridgeInUse when the station
    // was asked to stop while another program held the unit.
    int Open();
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

int Attempt::Open()
{
    bool toldInUse = false;
    const uint64_t openDeadline = NowMs() + kOpenTriesForMs;
    for (;;) {
        const int opened = bridge_.Open(job_.listing);
        if (opened == 0 || opened == kBridgeWrongPart)
            return opened;
        if (opened != kBridgeInUse) {
            // Not ours to open yet, or gone: tried again for a while, unless the station is asked to stop.
            if (NowMs() >= openDeadline || CurrentStopLevel() != StopLevel::None)
                return opened;
            WaitMs(kOpenTryEveryMs);
            continue;
        }
        // Another program is writing this unit: wait for it to let go, unless the station is asked
        // to stop.
        if (!toldInUse) {
            toldInUse = true;
            job_.events->Push({UnitEventKind::InUse, state_});
        }
        if (CurrentStopLevel() != StopLevel::None)
            return opened;
        WaitMs(kInUseRetryMs);
    }
}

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
    const int opened = Open();
    // Still held by the other program when the station was asked to stop: left alone.
    if (opened == kBridgeInUse)
        return Finish(UnitResult::InUse, WithoutLineEnd(FailureLine(UpdateStep::Open, Cause::InUse)));
    // Asked to stop while it could not be opened yet: nothing was sent to it.
    if (opened != 0 && opened != kBridgeWrongPart && CurrentStopLevel() != StopLevel::None)
        return Finish(UnitResult::NotStarted, kNotStartedLine);
    if (opened != 0)
        return Finish(UnitResult::Failed, WithoutLineEnd(FailureLine(UpdateStep::Open, OpenCause(opened, bridge_))));

    const UnitReading read = ReadUnit(bridge_, *job_.images);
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
    if (job_.confirmWindowMs == 0) {
        state_.confirmation = Confirmation::Off;
        return Finish(UnitResult::Updated);
    }
    return Confirm();
}

// The bridge stays open while the station waits: a handle the system no longer serves is the surest
// sign that the unit went, also where its device comes back under the same path.
UnitState Attempt::Confirm()
{
    job_.events->Push({UnitEventKind::AwaitingPowerCycle, state_});
    const WatchedUnit unit{job_.listing, job_.serialTrusted};
    uint64_t deadline = NowMs() + job_.confirmWindowMs;
    bool wentAway = false;
    bool cameBack = false;
    std::string unreadable;
    for (;;) {
        if (CurrentStopLevel() == StopLevel::Abandon) {
            state_.confirmation = Confirmation::Stopped;
            return Finish(UnitResult::Updated, kStoppedLine);
        }
        uint8_t part = 0;
        uint8_t version = 0;
        if (!wentAway && bridge_.ReadChipVersion(&part, &version) != 0) {
            wentAway = true;
            bridge_.Close();
        }
        BridgeListing found;
        switch (WatchSlot(unit, ListBridges(), wentAway, &found)) {
        case SlotNow::Unchanged:
            break;
        case SlotNow::Empty:
            wentAway = true;
            bridge_.Close();
            break;
        case SlotNow::OtherUnit:
            state_.confirmation = Confirmation::Removed;
            return Finish(UnitResult::Updated, kRemovedLine);
        case SlotNow::SameUnit:
            wentAway = true;
            state_.claimedPath = found.path;
            cameBack_ = found;
            // Its node may not be ours to open yet (the system is still setting it up), or its board
            // may still be starting: tried again until the window ends, and one that came back at the
            // window's end gets what any bridge just plugged in gets.
            if (!cameBack) {
                cameBack = true;
                deadline = std::max(deadline, NowMs() + kOpenTriesForMs);
            }
            if (bridge_.Open(found) == 0 && ReadAfterPowerCycle())
                return Finish(UnitResult::Updated, state_.stopLine);
            bridge_.Close();
            unreadable = "Not confirmed: it came back, but its version could not be read within " +
                         std::to_string(job_.confirmWindowMs / 1000) + " s.";
            break;
        }
        if (NowMs() >= deadline) {
            state_.confirmation = unreadable.empty() ? Confirmation::NotBack : Confirmation::Unreadable;
            return Finish(UnitResult::Updated, unreadable.empty() ? NotBackLine(job_.confirmWindowMs) : unreadable);
        }
        WaitMs(kPowerCyclePollMs);
    }
}

bool Attempt::ReadAfterPowerCycle()
{
    if (bridge_.Configure() != 0)
        return false;
    uint8_t major = 0;
    uint8_t minor = 0;
    if (ReadVersion(bridge_, &major, &minor) == Cause::None) {
        state_.afterPowerCycle = BoardFirmwareText(major, minor);
        if (state_.afterPowerCycle == state_.toFirmware && state_.fromFirmware == state_.toFirmware) {
            // Written again on the version it ran: the version it reports cannot tell the write took.
            state_.confirmation = Confirmation::SameVersion;
            state_.stopLine.clear();
        } else if (state_.afterPowerCycle == state_.toFirmware) {
            state_.confirmation = Confirmation::Confirmed;
            state_.stopLine.clear();
        } else {
            state_.confirmation = Confirmation::OtherVersion;
            state_.stopLine = "Not confirmed: after its power cycle it runs FW version " + state_.afterPowerCycle +
                              ", not the image's " + state_.toFirmware + ".";
        }
        return true;
    }
    if (ProbeBootloader(bridge_) != Cause::None)
        return false;
    state_.afterPowerCycle = "bootloader";
    state_.confirmation = Confirmation::Bootloader;
    state_.stopLine = "Not confirmed: it came back waiting in its bootloader; the update did not take.";
    return true;
}

}  // namespace

UnitReading ReadUnit(Bridge& bridge, const StationImages& images)
{
    UnitReading read;
    read.openTried = true;
    read.configureTried = true;
    read.configureCause = bridge.Configure() == 0 ? Cause::None : bridge.LastCause();
    if (Preflight(read).action == PlanAction::Stop)
        return read;
    if (ReadVersion(bridge, &read.major, &read.minor) == Cause::None) {
        read.board = BoardState::Running;
    } else {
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
    read.imageFile = image.file.c_str();
    read.imageSize = image.image.bytes.size();
    read.versionByte = image.result == ImageResult::Ok ? ImageVersionByte(image.image) : 0;
    return read;
}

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
