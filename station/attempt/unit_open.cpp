#include "station/attempt/unit_open.h"

#include "clock/wait.h"
#include "station/stop/stop_request.h"

int OpenUnit(Bridge& bridge, const BridgeListing& listing, const std::function<void()>& inUse)
{
    bool toldInUse = false;
    const uint64_t openDeadline = NowMs() + kOpenTriesForMs;
    for (;;) {
        const int opened = bridge.Open(listing);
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
            inUse();
        }
        if (CurrentStopLevel() != StopLevel::None)
            return opened;
        WaitMs(kInUseRetryMs);
    }
}

Cause OpenCause(int opened, const Bridge& bridge)
{
    if (opened == kBridgeInUse)
        return Cause::InUse;
    if (opened == kBridgeWrongPart)
        return Cause::WrongPart;
    return bridge.LastCause() != Cause::None ? bridge.LastCause() : Cause::IoError;
}
