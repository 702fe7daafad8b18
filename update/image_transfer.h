#pragma once
// Writes a whole image into the board's bootloader, block by block, with its fixed pauses and
// the progress line. Runs between EnterBootloader and ExitBootloader.
#include "update/firmware_image.h"

class Bridge;

enum : int {
    kTransferDone = 1,     // every block was sent
    kTransferFailed = -1,  // a write failed; the bridge has been closed
};

int TransferImage(Bridge& bridge, const FirmwareImage& image);

// The pauses alone of a whole update of `blocks` blocks, in milliseconds: the waits after
// EnterBootloader and ExitBootloader, the transfer's first pause, and per block its pause and the
// waits after its 33 writes. A run takes at least this long.
uint64_t UpdatePausesMs(size_t blocks);
