#include "hidsmbus/open_devices.h"

#include <algorithm>
#include <vector>

namespace {
std::vector<std::unique_ptr<OpenDevice>> g_openDevices;
}

HidSmbusDevice RegisterOpenDevice(std::unique_ptr<OpenDevice> device)
{
    g_openDevices.push_back(std::move(device));
    return g_openDevices.back().get();
}

OpenDevice* FindOpenDevice(HidSmbusDevice handle)
{
    if (handle == nullptr)
        return nullptr;
    for (const std::unique_ptr<OpenDevice>& device : g_openDevices) {
        if (static_cast<HidSmbusDevice>(device.get()) == handle)
            return device.get();
    }
    return nullptr;
}

void ForgetOpenDevice(OpenDevice* device)
{
    g_openDevices.erase(
        std::remove_if(g_openDevices.begin(), g_openDevices.end(),
                       [device](const std::unique_ptr<OpenDevice>& open) { return open.get() == device; }),
        g_openDevices.end());
}
