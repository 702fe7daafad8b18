#pragma once
// Keeps the PC from going to sleep while units are being written: a board cut off mid-transfer by
// a sleeping PC waits in its bootloader.
class KeepAwake {
public:
    KeepAwake();
    ~KeepAwake();  // NOLINT(performance-trivially-destructible): on Windows it lets the PC sleep again
    KeepAwake(const KeepAwake&) = delete;
    KeepAwake& operator=(const KeepAwake&) = delete;
};
