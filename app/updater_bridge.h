#pragma once
// The updater's one bridge for the whole run, and the steps it takes with it under the names it has
// always used. Each is a thin call on BridgeHandle.
#include "bridge/bridge.h"

#include <cstdint>

// The open bridge: not open before OpenBridge, counted as closed (every call fails, sending
// nothing) after CloseBridge.
extern Bridge BridgeHandle;

// Lists the bridges once and opens the first whose serial number can be read. 0, kBridgeInUse,
// kBridgeWrongPart, or -1 (the system refused it, or there is none).
int OpenBridge();

// Applies the SMBus settings. 0 or -1; 0 also when the bridge is not open (nothing to configure).
int ConfigureBridge();

// As Bridge's calls of the same names.
int ReadRegister(uint8_t* destination, uint8_t address, uint8_t count, uint8_t reg);
int WriteCommand(uint8_t address, const uint8_t* bytes, uint8_t length);
int ReadVariantLatch();

// Closes the bridge; harmless when it is closed or never opened. 0 or -1.
int CloseBridge();
