#pragma once
// The board's SMBus commands. Each is one register read or one write through the bridge it is given.
#include "bridge/cause.h"

#include <cstdint>

class Bridge;

constexpr uint8_t ApplicationAddress = 0x78;  // the board's running firmware
constexpr uint8_t BootloaderAddress = 0x50;   // the board's bootloader

// The two registers ever read, and how many bytes each answers with.
constexpr uint8_t kVersionRegister = 0x04;  // at ApplicationAddress: major, minor
constexpr uint8_t kVersionLength = 2;
constexpr uint8_t kBootloaderProbeRegister = 0x8A;  // at BootloaderAddress: one byte
constexpr uint8_t kBootloaderProbeLength = 1;

constexpr int kChunkSize = 16;  // image bytes in one ISP_Update

// Each returns why it failed, or Cause::None.

// Version of the running firmware. It succeeds only when exactly 2 bytes came back (another count is
// Cause::TransferFailed).
Cause ReadVersion(Bridge& bridge, uint8_t* major, uint8_t* minor);

// Whether the bootloader answers: only when exactly 1 byte came back.
Cause ProbeBootloader(Bridge& bridge);

// The writes: they succeed when the bridge accepted them. After one that fails the bridge is closed.
Cause EnterBootloader(Bridge& bridge);
Cause SetBlockIndex(Bridge& bridge, uint8_t index);
Cause ISP_Update(Bridge& bridge, const uint8_t (&chunk)[kChunkSize]);
Cause ExitBootloader(Bridge& bridge);
