#include "app/device_check.h"

#include "app/run_exits.h"
#include "app/stop_lines.h"
#include "app/updater_bridge.h"
#include "console/pause.h"
#include "update/device_commands.h"

#include <cstdio>

int StartAndCheckDevice()
{
    std::fputs("MIRENTA VORNIC FW UPDATE\n", stdout);
    const int opened = OpenBridge();
    if (opened != 0) {
        CloseBridge();
        std::fputs(opened == kBridgeInUse ? kInUseLine : kOpenErrorLine, stderr);
        PauseBeforeExit(stdout);
        return -1;
    }
    if (ConfigureBridge() != 0)
        return FailRun(kConfigureErrorLine);

    uint8_t major = 0;
    uint8_t minor = 0;
    if (ReadVersion(BridgeHandle, &major, &minor) == 0) {
        std::printf("Current FW version %u.%u\n", unsigned{major}, unsigned{minor});
        return 0;
    }
    if (ProbeBootloader(BridgeHandle) == 0) {
        std::fputs("Already in bootloader\r\n", stdout);
        return 0;
    }
    return FailRun(kNoBoardLine);
}
