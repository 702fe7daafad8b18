#include "update/device_commands.h"

#include "bridge/bridge.h"

#include <cstring>

namespace {

// A read of `count` bytes: what failed it, or a count other than asked.
Cause ReadExactly(Bridge& bridge, uint8_t* destination, uint8_t address, uint8_t count, uint8_t reg)
{
    const int got = bridge.ReadRegister(destination, address, count, reg);
    if (got < 0)
        return bridge.LastCause();
    return got == count ? Cause::None : Cause::TransferFailed;
}

// A write the bridge refused leaves the board where nobody knows: nothing more may reach this unit's
// bus, so the bridge is closed at once and every later call fails without sending.
Cause Write(Bridge& bridge, uint8_t address, const uint8_t* bytes, uint8_t length)
{
    if (bridge.WriteCommand(address, bytes, length) == 0)
        return Cause::None;
    const Cause cause = bridge.LastCause();
    bridge.Close();
    return cause;
}

}  // namespace

Cause ReadVersion(Bridge& bridge, uint8_t* major, uint8_t* minor)
{
    uint8_t version[kVersionLength] = {0, 0};
    const Cause cause = ReadExactly(bridge, version, ApplicationAddress, kVersionLength, kVersionRegister);
    if (cause != Cause::None)
        return cause;
    *major = version[0];
    *minor = version[1];
    return Cause::None;
}

Cause ProbeBootloader(Bridge& bridge)
{
    uint8_t answer = 0;
    return ReadExactly(bridge, &answer, BootloaderAddress, kBootloaderProbeLength, kBootloaderProbeRegister);
}

Cause EnterBootloader(Bridge& bridge)
{
    const uint8_t command[] = {0x0F, 0x40};
    return Write(bridge, ApplicationAddress, command, sizeof command);
}

Cause SetBlockIndex(Bridge& bridge, uint8_t index)
{
    const uint8_t command[] = {0x01, index};
    return Write(bridge, BootloaderAddress, command, sizeof command);
}

Cause ISP_Update(Bridge& bridge, const uint8_t (&chunk)[kChunkSize])
{
    uint8_t command[2 + kChunkSize] = {0x41, kChunkSize};
    std::memcpy(&command[2], chunk, kChunkSize);
    return Write(bridge, BootloaderAddress, command, sizeof command);
}

Cause ExitBootloader(Bridge& bridge)
{
    const uint8_t command[] = {0x02, 0x00};
    return Write(bridge, BootloaderAddress, command, sizeof command);
}
