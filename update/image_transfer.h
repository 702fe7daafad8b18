#pragma once
// Writes a whole image into the board's bootloader, block by block, with its fixed pauses, telling
// what it does as it goes. Runs between EnterBootloader and ExitBootloader. It prints nothing.
#include "bridge/cause.h"
#include "update/firmware_image.h"
#include "update/update_step.h"

#include <cstddef>

class Bridge;

// What the transfer tells its program, as it happens.
class TransferEvents {
public:
    virtual ~TransferEvents() = default;
    // Block `block` (from 0) of `blocks` has been sent whole.
    virtual void BlockSent(size_t block, size_t blocks) = 0;
    // A write failed; its bridge is closed, so nothing more reaches the unit's bus.
    virtual void StepFailed(UpdateStep step, Cause cause) = 0;
};

// Cause::None when every block was sent; otherwise the cause of the chunk write that failed, after
// which the bridge counts as closed.
Cause TransferImage(Bridge& bridge, const FirmwareImage& image, TransferEvents& events);

// The pauses alone of a whole update of `blocks` blocks, in milliseconds: the waits after
// EnterBootloader and ExitBootloader, the transfer's first pause, and per block its pause and the
// waits after its 33 writes. A run takes at least this long.
uint64_t UpdatePausesMs(size_t blocks);
