/*
 * Keeps one process-wide Bridge and gives the update steps free functions that forward to it.
 */
#include "app/updater_bridge.h"

#include <vector>

// Defined at namespace scope, so its destructor closes the device at program exit.
Bridge BridgeHandle;

int OpenBridge()
{
    const std::vector<BridgeListing> bridges = ListBridges();
    const int index = UpdaterBridgeIndex(bridges);
    // The index is -1 when no listed bridge has a serial number, and then nothing is opened.
    return index < 0 ? -1 : BridgeHandle.Open(bridges[static_cast<size_t>(index)]);
}

int ConfigureBridge()
{
    return BridgeHandle.Configure();
}

int ReadRegister(uint8_t* destination, uint8_t address, uint8_t count, uint8_t reg)
{
    return BridgeHandle.ReadRegister(destination, address, count, reg);
}

int WriteCommand(uint8_t address, const uint8_t* bytes, uint8_t length)
{
    return BridgeHandle.WriteCommand(address, bytes, length);
}

int ReadVariantLatch()
{
    return BridgeHandle.ReadVariantLatch();
}

int CloseBridge()
{
    return BridgeHandle.Close();
}
