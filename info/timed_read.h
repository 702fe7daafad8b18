#pragma once
// A register read of the open bridge by the updater's own read (bridge.h, ReadRegisterObserved), with
// each step timed and counted: the figures a real chip must show for the model to hold.
#include "info/info_facts.h"

// Reads `count` bytes of register `reg` at `address`. Reads only: it writes nothing to the board.
TimedRead TimeRegisterRead(uint8_t address, uint8_t reg, uint8_t count);
