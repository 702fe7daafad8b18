#pragma once
// A register read of an open bridge by the updater's own read (Bridge::ReadRegisterObserved), with
// each step timed and counted: the figures a real chip must show for the model to hold.
#include "info/info_facts.h"

// Reads `count` bytes of register `reg` at `address`. Reads only: it writes nothing to the board.
TimedRead TimeRegisterRead(Bridge& bridge, uint8_t address, uint8_t reg, uint8_t count);
