#include "hidsmbus/open_devices.h"

#include <cstdint>
#include <map>
#include <mutex>

namespace {

// One thread per unit may open, use and close bridges at once: the registry is shared, each device
// in it belongs to the thread that holds its handle. Never destroyed, so that a bridge closed while
// the process ends (a Bridge of static duration) still finds it.
struct Registry {
    std::mutex lock;
    std::map<uintptr_t, std::unique_ptr<OpenDevice>> devices;
    // Handles are numbers that are never handed out twice, so a handle kept after its close can
    // never name a device opened later (as a freed address reused by the allocator could).
    uintptr_t lastHandle = 0;
};

Registry& TheRegistry()
{
    static Registry* const registry = new Registry;
    return *registry;
}

}  // namespace

HidSmbusDevice RegisterOpenDevice(std::unique_ptr<OpenDevice> device)
{
    Registry& registry = TheRegistry();
    const std::lock_guard<std::mutex> held(registry.lock);
    const uintptr_t handle = ++registry.lastHandle;
    registry.devices.emplace(handle, std::move(device));
    // NOLINTNEXTLINE(performance-no-int-to-ptr): a number in the library's void* handle, never dereferenced.
    return reinterpret_cast<HidSmbusDevice>(handle);
}

OpenDevice* FindOpenDevice(HidSmbusDevice handle)
{
    Registry& registry = TheRegistry();
    const std::lock_guard<std::mutex> held(registry.lock);
    const auto found = registry.devices.find(reinterpret_cast<uintptr_t>(handle));
    return found == registry.devices.end() ? nullptr : found->second.get();
}

void ForgetOpenDevice(HidSmbusDevice handle)
{
    Registry& registry = TheRegistry();
    const std::lock_guard<std::mutex> held(registry.lock);
    registry.devices.erase(reinterpret_cast<uintptr_t>(handle));
}
