#include "station/attempt/power_cycle_confirmation.h"

#include "clock/wait.h"
#include "station/attempt/power_cycle_watch.h"
#include "station/attempt/unit_open.h"
#include "station/stop/stop_request.h"
#include "update/device_commands.h"
#include "update/preflight.h"

#include <algorithm>
#include <optional>
#include <string>

namespace {

const char* const kRemovedLine = "Not confirmed: another unit came into its slot before it came back.";
const char* const kStoppedLine = "Not confirmed: the station was stopped before it came back.";

std::string NotBackLine(uint32_t windowMs)
{
    return "Not confirmed: it did not come back within " + std::to_string(windowMs / 1000) + " s.";
}

// What the board that came back runs, set in `state`, and the line the unit ends with ("" when it
// runs the image's version); nothing when it does not answer yet.
std::optional<std::string> ReadAfterPowerCycle(Bridge& bridge, UnitState& state)
{
    if (bridge.Configure() != 0)
        return std::nullopt;
    uint8_t major = 0;
    uint8_t minor = 0;
    if (ReadVersion(bridge, &major, &minor) == Cause::None) {
        state.afterPowerCycle = BoardFirmwareText(major, minor);
        if (state.afterPowerCycle == state.toFirmware && state.fromFirmware == state.toFirmware) {
            // Written again on the version it ran: the version it reports cannot tell the write took.
            state.confirmation = Confirmation::SameVersion;
            return "";
        }
        if (state.afterPowerCycle == state.toFirmware) {
            state.confirmation = Confirmation::Confirmed;
            return "";
        }
        state.confirmation = Confirmation::OtherVersion;
        return "Not confirmed: after its power cycle it runs FW version " + state.afterPowerCycle +
               ", not the image's " + state.toFirmware + ".";
    }
    if (ProbeBootloader(bridge) != Cause::None)
        return std::nullopt;
    state.afterPowerCycle = "bootloader";
    state.confirmation = Confirmation::Bootloader;
    return "Not confirmed: it came back waiting in its bootloader; the update did not take.";
}

}  // namespace

// The bridge stays open while the station waits: a handle the system no longer serves is the surest
// sign that the unit went, also where its device comes back under the same path.
std::string ConfirmPowerCycle(Bridge& bridge, const UnitJob& job, UnitState& state, BridgeListing* cameBack)
{
    job.events->Push({UnitEventKind::AwaitingPowerCycle, state});
    const WatchedUnit unit{job.listing, job.serialTrusted};
    uint64_t deadline = NowMs() + job.confirmWindowMs;
    bool wentAway = false;
    bool seenBack = false;
    std::string unreadable;
    for (;;) {
        if (CurrentStopLevel() == StopLevel::Abandon) {
            state.confirmation = Confirmation::Stopped;
            return kStoppedLine;
        }
        uint8_t part = 0;
        uint8_t version = 0;
        if (!wentAway && bridge.ReadChipVersion(&part, &version) != 0) {
            wentAway = true;
            bridge.Close();
        }
        BridgeListing found;
        switch (WatchSlot(unit, ListBridges(), wentAway, &found)) {
        case SlotNow::Unchanged:
            break;
        case SlotNow::Empty:
            wentAway = true;
            bridge.Close();
            break;
        case SlotNow::OtherUnit:
            state.confirmation = Confirmation::Removed;
            return kRemovedLine;
        case SlotNow::SameUnit:
            wentAway = true;
            state.claimedPath = found.path;
            *cameBack = found;
            // Its node may not be ours to open yet (the system is still setting it up), or its board
            // may still be starting: tried again until the window ends, and one that came back at the
            // window's end gets what any bridge just plugged in gets.
            if (!seenBack) {
                seenBack = true;
                deadline = std::max(deadline, NowMs() + kOpenTriesForMs);
            }
            if (bridge.Open(found) == 0) {
                if (const std::optional<std::string> line = ReadAfterPowerCycle(bridge, state))
                    return *line;
            }
            bridge.Close();
            unreadable = "Not confirmed: it came back, but its version could not be read within " +
                         std::to_string(job.confirmWindowMs / 1000) + " s.";
            break;
        }
        if (NowMs() >= deadline) {
            state.confirmation = unreadable.empty() ? Confirmation::NotBack : Confirmation::Unreadable;
            return unreadable.empty() ? NotBackLine(job.confirmWindowMs) : unreadable;
        }
        WaitMs(kPowerCyclePollMs);
    }
}
