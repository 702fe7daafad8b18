// The HID transport over hidapi (hidraw on Linux). The only file that includes hidapi.
#include "hidsmbus/bridge_lock.h"
#include "hidsmbus/hid_node.h"
#include "hidsmbus/hid_transport.h"
#include "hidsmbus/report_descriptor_lengths.h"

#include <hidapi.h>

#include <mutex>

struct HidTransportDevice {
    hid_device* raw = nullptr;
    BridgeLock* lock = nullptr;
    std::string path;
};

namespace {

// hidapi keeps one error text for the calls that act on no device (hid_init, hid_enumerate,
// hid_open_path), freed and replaced by each of them: two threads in them at once free it twice.
// Those calls take this lock; a device's own calls need none.
std::mutex g_libraryCalls;

bool EnsureInitialised()
{
    // One thread per unit may come here first.
    static bool initialised = false;
    const std::lock_guard<std::mutex> held(g_libraryCalls);
    if (!initialised)
        initialised = hid_init() == 0;
    return initialised;
}

// Device strings are wide; the library hands out plain text, so anything beyond ASCII becomes '?'.
std::string Narrow(const wchar_t* text)
{
    std::string narrow;
    for (; text != nullptr && *text != L'\0'; ++text)
        narrow.push_back(*text > 0 && *text < 0x80 ? static_cast<char>(*text) : '?');
    return narrow;
}

hid_device* Raw(HidTransportDevice* device)
{
    return device->raw;
}

}  // namespace

std::vector<HidSmbusListing> HidTransportList(uint16_t vid, uint16_t pid)
{
    std::vector<HidSmbusListing> listings;
    if (!EnsureInitialised())
        return listings;
    std::unique_lock<std::mutex> held(g_libraryCalls);
    hid_device_info* all = hid_enumerate(vid, pid);
    held.unlock();
    for (const hid_device_info* info = all; info != nullptr; info = info->next) {
        HidSmbusListing listing;
        listing.path = info->path != nullptr ? info->path : "";
        listing.hasSerial = info->serial_number != nullptr && info->serial_number[0] != L'\0';
        listing.serial = Narrow(info->serial_number);
        listing.manufacturer = Narrow(info->manufacturer_string);
        listing.product = Narrow(info->product_string);
        listing.slot = HidNodeUsbPort(listing.path);
        listing.slotIsPath = listing.slot.empty();
        if (listing.slotIsPath)
            listing.slot = listing.path;
        listings.push_back(listing);
    }
    hid_free_enumeration(all);
    return listings;
}

HidTransportDevice* HidTransportOpen(const std::string& path, bool* inUse)
{
    *inUse = false;
    if (!EnsureInitialised())
        return nullptr;
    // A node that cannot be locked cannot be opened either: hidapi then says so itself.
    BridgeLock* lock = nullptr;
    if (TakeBridgeLock(path, &lock) == kBridgeLockInUse) {
        *inUse = true;
        return nullptr;
    }
    std::unique_lock<std::mutex> held(g_libraryCalls);
    hid_device* raw = hid_open_path(path.c_str());
    held.unlock();
    if (raw == nullptr) {
        ReleaseBridgeLock(lock);
        return nullptr;
    }
    return new HidTransportDevice{raw, lock, path};
}

int HidTransportWrite(HidTransportDevice* device, const uint8_t* report, size_t length)
{
    return hid_write(Raw(device), report, length);
}

int HidTransportRead(HidTransportDevice* device, uint8_t* report, size_t capacity, int timeoutMs)
{
    return hid_read_timeout(Raw(device), report, capacity, timeoutMs);
}

int HidTransportGetFeature(HidTransportDevice* device, uint8_t* report, size_t length)
{
    return hid_get_feature_report(Raw(device), report, length);
}

int HidTransportSetFeature(HidTransportDevice* device, const uint8_t* report, size_t length)
{
    return hid_send_feature_report(Raw(device), report, length);
}

bool HidTransportReportLengths(HidTransportDevice* device, HidReportLengths* lengths)
{
    // hidapi 0.13 does not hand out the descriptor; the node does. (The reports still go out at the
    // length the caller passes.)
    std::vector<uint8_t> descriptor;
    return HidNodeReportDescriptor(device->path, &descriptor) &&
           ReportLengthsFromDescriptor(descriptor.data(), descriptor.size(), lengths);
}

bool HidTransportAccessDenied(const std::string& path)
{
    return HidNodeAccessDenied(path);
}

void HidTransportClose(HidTransportDevice* device)
{
    hid_close(Raw(device));
    ReleaseBridgeLock(device->lock);
    delete device;
}
