#pragma once
// The transfer's events for one unit: a Progress event at every tenth, the first failed write's
// step kept, and on Abandon the bridge closed, so that nothing more reaches the board.
#include "bridge/bridge.h"
#include "station/unit/event_queue.h"
#include "station/unit/unit_state.h"
#include "update/image_transfer.h"

#include <cstddef>

class UnitTransferEvents : public TransferEvents {
public:
    UnitTransferEvents(Bridge& bridge, UnitState& state, EventQueue& events)
        : bridge_(bridge), state_(state), events_(events)
    {
    }

    void BlockSent(size_t block, size_t blocks) override;
    void StepFailed(UpdateStep step, Cause cause) override;

    bool Abandoned() const { return abandoned_; }
    const char* FailedLine() const { return failedLine_ != nullptr ? failedLine_ : ""; }

private:
    Bridge& bridge_;
    UnitState& state_;
    EventQueue& events_;
    bool abandoned_ = false;
    const char* failedLine_ = nullptr;
};
