#pragma once
// The steps of an update, in the updater's order: a failure names the step it happened in.
enum class UpdateStep {
    Open,
    Configure,
    FindBoard,  // the version read, then the bootloader's probe
    ReadLatch,
    LoadImage,
    EnterBootloader,
    SetBlockIndex,
    ISP_Update,
    ExitBootloader,
};
