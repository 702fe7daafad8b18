#pragma once
// The second half of a run: variant, image, bootloader in and out around the transfer, and the
// closing lines. Entered with the bridge open and the board answering, as `read` says. Returns the
// exit status.
#include "update/preflight.h"

int RunUpdate(UnitReading& read);
