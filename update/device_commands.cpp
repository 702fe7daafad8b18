#include "update/device_commands.h"

#include "bridge/bridge.h"

#include <cstring>

int ReadVersion(Bridge& bridge, uint8_t* major, uint8_t* minor)
{
    uint8_t version[kVersionLength] = {0, 0};
    if (bridge.ReadRegister(version, ApplicationAddress, kVersionLength, kVersionRegister) != kVersionLength)
        return -1;
    *major = version[0];
    *minor = version[1];
    return 0;
}

int ProbeBootloader(Bridge& bridge)
{
    uint8_t answer = 0;
    const int got = bridge.ReadRegister(&answer, BootloaderAddress, kBootloaderProbeLength, kBootloaderProbeRegister);
    return got == kBootloaderProbeLength ? 0 : -1;
}

int EnterBootloader(Bridge& bridge)
{
    const uint8_t command[] = {0x0F, 0x40};
    return bridge.WriteCommand(ApplicationAddress, command, sizeof command);
}

int SetBlockIndex(Bridge& bridge, uint8_t index)
{
    const uint8_t command[] = {0x01, index};
    return bridge.WriteCommand(BootloaderAddress, command, sizeof command);
}

int ISP_Update(Bridge& bridge, const uint8_t (&chunk)[kChunkSize])
{
    uint8_t command[2 + kChunkSize] = {0x41, kChunkSize};
    std::memcpy(&command[2], chunk, kChunkSize);
    return bridge.WriteCommand(BootloaderAddress, command, sizeof command);
}

int ExitBootloader(Bridge& bridge)
{
    const uint8_t command[] = {0x02, 0x00};
    return bridge.WriteCommand(BootloaderAddress, command, sizeof command);
}
