/*
 * Opens and configures the bridge, then asks the board for its firmware version and falls back to
 * a bootloader probe. After each step the results go into the shared UnitReading and Preflight is
 * asked again, so the stop line printed is the one Preflight picks from everything read so far.
 * Returning 0 leaves the bridge open for the update half.
 */
#include "app/device_check.h"

#include "app/run_exits.h"
#include "app/updater_bridge.h"
#include "console/pause.h"
#include "update/device_commands.h"

#include <cstdio>

namespace {

// Why OpenBridge failed, from its result and what the bridge kept.
Cause OpenCause(int opened)
{
    // The two special results name their causes directly; -1 falls through to the bridge's
    // recorded cause.
    if (opened == kBridgeInUse)
        return Cause::InUse;
    if (opened == kBridgeWrongPart)
        return Cause::WrongPart;
    // No bridge was listed that the updater takes: nothing was tried.
    return BridgeHandle.LastCause() != Cause::None ? BridgeHandle.LastCause() : Cause::NoBridge;
}

}  // namespace

int StartAndCheckDevice(UnitReading& read)
{
    std::fputs("MIRENTA VORNIC FW UPDATE\n", stdout);
    const int opened = OpenBridge();
    read.openTried = true;
    read.openCause = opened == 0 ? Cause::None : OpenCause(opened);
    UpdatePlan plan = Preflight(read);
    if (plan.action == PlanAction::Stop) {
        CloseBridge();
        std::fputs(plan.line, stderr);
        PauseBeforeExit(stdout);
        return -1;
    }
    read.configureTried = true;
    // On failure, the cause is the one Configure recorded in the bridge.
    read.configureCause = ConfigureBridge() == 0 ? Cause::None : BridgeHandle.LastCause();
    plan = Preflight(read);
    if (plan.action == PlanAction::Stop)
        return FailRun(plan.line);

    // A board that answers the version read counts as running; its version is printed and the run
    // goes on.
    if (ReadVersion(BridgeHandle, &read.major, &read.minor) == Cause::None) {
        read.board = BoardState::Running;
        std::printf("Current FW version %u.%u\n", unsigned{read.major}, unsigned{read.minor});
        return 0;
    }
    // The bootloader is probed only after the version read failed.
    read.boardCause = ProbeBootloader(BridgeHandle);
    if (read.boardCause == Cause::None) {
        read.board = BoardState::Bootloader;
        std::fputs("Already in bootloader\r\n", stdout);
        return 0;
    }
    read.board = BoardState::NotAnswering;
    // Preflight is asked again with NotAnswering, so the stop line matches that state.
    return FailRun(Preflight(read).line);
}
