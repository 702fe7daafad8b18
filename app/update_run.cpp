#include "app/update_run.h"

#include "app/run_exits.h"
#include "app/stop_lines.h"
#include "app/updater_bridge.h"
#include "console/pause.h"
#include "update/device_commands.h"
#include "update/firmware_image.h"
#include "update/image_messages.h"
#include "update/image_transfer.h"

#include <cstdio>

int RunUpdate()
{
    const int latch = ReadVariantLatch();
    if (latch < 0)
        return FailRun(kLatchErrorLine);
    const int variant = VariantOfLatch(latch);
    std::fputs(variant == 2 ? "INFO: VORNIC VER2 UPDATER\n" : "INFO: VORNIC VER1 UPDATER\n", stdout);

    // Read whole before the board is touched: a file that changes, shrinks or vanishes later
    // cannot make the run write other bytes than the version it announces.
    FirmwareImage image;
    const ImageResult loaded = LoadImage(variant, &image);
    if (loaded != ImageResult::Ok)
        return FailRun(ImageRefusalMessage(loaded));
    const unsigned version = ImageVersionByte(image);

    if (EnterBootloader(BridgeHandle) != 0)
        return FailRun("ERROR: Could not enter the bootload mode.\r\n");
    std::printf("Updating to FW version 1.%u\n", version);
    std::fputs("Do not unplug USB cable or power cable during update!\n", stdout);

    // After a failed write the transfer has closed the bridge, so ExitBootloader below fails too.
    TransferImage(BridgeHandle, image);
    if (ExitBootloader(BridgeHandle) != 0)
        return FailRunAtOnce("ERROR: Could not exit the bootloader mode.\r\n");
    std::printf("Updated succesfully to FW version 1.%u\n\n", version);
    std::fputs("Remove the USB cable and then unplug/replug power cable to reboot the system\n\n", stdout);
    PauseBeforeExit(stdout);
    CloseBridge();
    return 0;
}
