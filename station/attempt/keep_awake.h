#pragma once
// Keeps the PC from going to sleep while units are being written: a board cut off mid-transfer by
// a sleeping PC waits in its bootloader. Windows: the thread's execution state. Linux: a sleep and
// idle inhibitor held through systemd-inhibit, where the PC has it (logind); where it has not, the
// PC is left as it is.
class KeepAwake {
public:
    KeepAwake();
    ~KeepAwake();
    KeepAwake(const KeepAwake&) = delete;
    KeepAwake& operator=(const KeepAwake&) = delete;

private:
    // Linux: the inhibitor's process, and our end of the pipe that keeps it alive (-1: none).
    int holder_ = -1;
    int hold_ = -1;
};
