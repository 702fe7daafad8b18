#include "app/update_run.h"

#include "app/progress_line.h"
#include "app/run_exits.h"
#include "app/updater_bridge.h"
#include "console/pause.h"
#include "update/device_commands.h"
#include "update/failure_lines.h"
#include "update/firmware_image.h"
#include "update/image_transfer.h"
#include "update/reboot_instruction.h"

#include <cstdio>

namespace {

// The transfer's events as the updater shows them: the progress line, and a failed write's line.
class TransferLines : public TransferEvents {
public:
    void BlockSent(size_t block, size_t blocks) override { PrintProgress(block, blocks); }
    void StepFailed(UpdateStep step, Cause cause) override { std::fputs(FailureLine(step, cause), stderr); }
};

}  // namespace

int RunUpdate(UnitReading& read)
{
    read.latchTried = true;
    read.latch = ReadVariantLatch();
    read.latchCause = read.latch < 0 ? BridgeHandle.LastCause() : Cause::None;
    UpdatePlan plan = Preflight(read);
    if (plan.action == PlanAction::Stop)
        return FailRun(plan.line);
    const int variant = VariantOfLatch(read.latch);
    std::fputs(variant == 2 ? "INFO: VORNIC VER2 UPDATER\n" : "INFO: VORNIC VER1 UPDATER\n", stdout);

    // Read whole before the board is touched: a file that changes, shrinks or vanishes later
    // cannot make the run write other bytes than the version it announces.
    FirmwareImage image;
    read.imageTried = true;
    read.image = LoadImage(variant, &image);
    read.imageFile = ImageFileName(variant);
    read.imageSize = image.bytes.size();
    read.versionByte = read.image == ImageResult::Ok ? ImageVersionByte(image) : 0;
    plan = Preflight(read);
    if (plan.action == PlanAction::Stop)
        return FailRun(plan.line);

    const Cause entered = EnterBootloader(BridgeHandle);
    if (entered != Cause::None)
        return FailRun(FailureLine(UpdateStep::EnterBootloader, entered));
    std::printf("Updating to FW version %s\n", plan.toFirmware.c_str());
    std::fputs("Do not unplug USB cable or power cable during update!\n", stdout);

    // A failed write in the transfer closed the bridge, so ExitBootloader below fails too.
    TransferLines lines;
    TransferImage(BridgeHandle, image, lines);
    const Cause exited = ExitBootloader(BridgeHandle);
    if (exited != Cause::None)
        return FailRunAtOnce(FailureLine(UpdateStep::ExitBootloader, exited));
    std::printf("Updated succesfully to FW version %s\n\n", plan.toFirmware.c_str());
    std::printf("%s\n\n", kRebootInstruction);
    PauseBeforeExit(stdout);
    CloseBridge();
    return 0;
}
