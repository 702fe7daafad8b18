// hidapi's functions, answered by the emulated unit instead of the OS.
#include "emulator/hidapi_face/hidapi_emulated.h"

#include "clock/device_time.h"
#include "emulator/hidapi_face/device_listing.h"
#include "emulator/hidapi_face/node_folder.h"
#include "emulator/report_descriptor.h"
#include "hidsmbus/hid_node.h"

#include <hidapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

// Like hidraw, the face takes any number of openers of one bridge and gives each its own copy of
// every input report; keeping a second program off a bridge is the bridge lock's job.
struct hid_device_ {
    int index;
    std::deque<std::vector<uint8_t>> in;
};

namespace {

// One thread per unit may call in at once: every call holds the face for its length. (A unit's
// chip waits on the clock of the thread that drives it.)
std::recursive_mutex g_face;

bool g_configured = false;
int g_listings = 0;
int g_openedIndex = -1;
std::vector<hid_device*> g_open;
// The units, unit 0 first. A deque: a unit stays where it is while the face holds it.
std::deque<EmulatedUnit> g_units(1);
// False: one unit, listed as its configuration says (one bridge, none, or a serial-less one first).
// True: every unit is one bridge (EmulatedUnitsReset).
bool g_bridgePerUnit = false;

// A test sets the unit up itself; the demo program takes it from the environment on first use.
void EnsureConfigured()
{
    if (g_configured)
        return;
    EmulatedUnitConfig config;
    if (!EmulatedUnitConfigFromEnvironment(&config))
        std::exit(2);
    EmulatedUnitReset(config);
}

// The unit behind listed bridge `index`: its own with several units, else the one unit.
int UnitOf(int index)
{
    return g_bridgePerUnit ? index : 0;
}

EmulatedUnit& UnitBehind(int index)
{
    return g_units[static_cast<size_t>(UnitOf(index))];
}

int ListedBridges()
{
    if (g_bridgePerUnit)
        return static_cast<int>(g_units.size());
    const EmulatedUnitConfig& config = g_units[0].config;
    return config.firstBridgeWithoutSerial ? std::max(config.bridges, 2) : config.bridges;
}

// The listed bridge at `path`, or -1.
int BridgeAt(const std::string& path)
{
    for (int index = 0; index < ListedBridges(); ++index) {
        if (EmulatedBridgePath(index) == path)
            return index;
    }
    return -1;
}

bool IsOurs(hid_device* device)
{
    return device != nullptr && std::find(g_open.begin(), g_open.end(), device) != g_open.end();
}

// What a unit's chip has sent goes to every opener of that unit's bridge.
int PassInReportsToOpeners(int unit)
{
    uint8_t report[cp2112::kReportSize];
    int got = 0;
    while ((got = ChipGiveInReport(g_units[static_cast<size_t>(unit)], report, sizeof report, 0)) > 0) {
        for (hid_device* device : g_open) {
            if (UnitOf(device->index) == unit)
                device->in.emplace_back(report, report + got);
        }
    }
    return got;
}

}  // namespace

std::string EmulatedBridgePath(int index)
{
    const std::filesystem::path node = EmulatedNodeFolder() / EmulatedNodeName(index);
    if (!std::filesystem::exists(node))
        std::ofstream(node).put('\n');
    return node.string();
}

void EmulatedUnitsReset(const std::vector<EmulatedUnitConfig>& units)
{
    const std::lock_guard<std::recursive_mutex> held(g_face);
    g_configured = true;
    g_listings = 0;
    for (hid_device* device : g_open)
        delete device;
    g_open.clear();
    g_openedIndex = -1;
    g_units.resize(std::max<size_t>(units.size(), 1));
    for (size_t unit = 0; unit < units.size(); ++unit)
        EmulatedUnitStart(g_units[unit], units[unit]);
    g_bridgePerUnit = true;
}

void EmulatedUnitReset(const EmulatedUnitConfig& config)
{
    EmulatedUnitsReset({config});
    g_bridgePerUnit = false;
}

const EmulatedBoardState& EmulatedBoard()
{
    return EmulatedBoardOf(0);
}

const EmulatedBoardState& EmulatedBoardOf(int unit)
{
    return g_units.at(static_cast<size_t>(unit)).board.state;
}

const std::vector<HostReport>& EmulatedHostReports()
{
    return EmulatedHostReportsOf(0);
}

const std::vector<HostReport>& EmulatedHostReportsOf(int unit)
{
    return g_units.at(static_cast<size_t>(unit)).chip.hostReports;
}

void EmulatedUnitQueueInReport(const std::vector<uint8_t>& report)
{
    g_units[0].chip.inQueue.push_back(report);
}

void EmulatedUnitOnBusWrite(std::function<void(const BusEvent&)> hook)
{
    g_units[0].board.onWrite = std::move(hook);
}

int EmulatedRequestsMetBusyChip()
{
    int met = 0;
    for (const EmulatedUnit& unit : g_units)
        met += unit.chip.requestsMetBusy;
    return met;
}

int EmulatedListings()
{
    return g_listings;
}

int EmulatedOpenedBridge()
{
    return g_openedIndex;
}

bool EmulatedBridgeIsOpen()
{
    return !g_open.empty();
}

int HID_API_EXPORT hid_init(void)
{
    const std::lock_guard<std::recursive_mutex> held(g_face);
    EnsureConfigured();
    return 0;
}

int HID_API_EXPORT hid_exit(void)
{
    return 0;
}

struct hid_device_info HID_API_EXPORT* hid_enumerate(unsigned short vendor_id, unsigned short product_id)
{
    const std::lock_guard<std::recursive_mutex> held(g_face);
    EnsureConfigured();
    ++g_listings;
    if ((vendor_id != 0 && vendor_id != 0x10C4) || (product_id != 0 && product_id != 0x1A22))
        return nullptr;
    hid_device_info* first = nullptr;
    hid_device_info** tail = &first;
    for (int i = 0; i < ListedBridges(); ++i) {
        const bool serial = g_bridgePerUnit || !(i == 0 && g_units[0].config.firstBridgeWithoutSerial);
        const std::string& given = UnitBehind(i).config.serial;
        const std::string number = !serial ? "" : given.empty() ? EmulatedSerial(i) : given;
        hid_device_info* info = NewBridgeListing(EmulatedBridgePath(i), number);
        *tail = info;
        tail = &info->next;
    }
    return first;
}

void HID_API_EXPORT hid_free_enumeration(struct hid_device_info* devs)
{
    FreeDeviceListings(devs);
}

HID_API_EXPORT hid_device* hid_open_path(const char* path)
{
    const std::lock_guard<std::recursive_mutex> held(g_face);
    EnsureConfigured();
    const int index = path != nullptr ? BridgeAt(path) : -1;
    if (index < 0)
        return nullptr;
    if (UnitBehind(index).config.openRefused)
        return nullptr;
    g_open.push_back(new hid_device{index, {}});
    g_openedIndex = index;
    return g_open.back();
}

// Every interrupt report crosses the bus in a 1 ms frame of its own.
int HID_API_EXPORT hid_write(hid_device* device, const unsigned char* data, size_t length)
{
    const std::lock_guard<std::recursive_mutex> held(g_face);
    if (!IsOurs(device) || data == nullptr)
        return -1;
    PassReportFrame();
    return ChipTakeOutReport(UnitBehind(device->index), data, length);
}

int HID_API_EXPORT hid_read_timeout(hid_device* device, unsigned char* data, size_t length, int milliseconds)
{
    const std::lock_guard<std::recursive_mutex> held(g_face);
    if (!IsOurs(device) || data == nullptr)
        return -1;
    if (PassInReportsToOpeners(UnitOf(device->index)) < 0)
        return -1;
    if (device->in.empty()) {
        // Nothing will come while the host waits: the chip only answers requests.
        return ChipGiveInReport(UnitBehind(device->index), data, length, milliseconds);
    }
    const std::vector<uint8_t> next = std::move(device->in.front());
    device->in.pop_front();
    const size_t got = std::min(length, next.size());
    std::memcpy(data, next.data(), got);
    PassReportFrame();
    return static_cast<int>(got);
}

int HID_API_EXPORT hid_send_feature_report(hid_device* device, const unsigned char* data, size_t length)
{
    const std::lock_guard<std::recursive_mutex> held(g_face);
    if (!IsOurs(device) || data == nullptr)
        return -1;
    return ChipSetFeature(UnitBehind(device->index), data, length);
}

int HID_API_EXPORT hid_get_feature_report(hid_device* device, unsigned char* data, size_t length)
{
    const std::lock_guard<std::recursive_mutex> held(g_face);
    if (!IsOurs(device) || data == nullptr)
        return -1;
    return ChipGetFeature(UnitBehind(device->index), data, length);
}

void HID_API_EXPORT hid_close(hid_device* device)
{
    const std::lock_guard<std::recursive_mutex> held(g_face);
    if (!IsOurs(device))
        return;
    g_open.erase(std::find(g_open.begin(), g_open.end(), device));
    delete device;
}

// The node's side (hidsmbus/hid_node.h), answered from the model in place of sysfs and the node's
// permissions.
bool HidNodeReportDescriptor(const std::string& path, std::vector<uint8_t>* descriptor)
{
    const std::lock_guard<std::recursive_mutex> held(g_face);
    EnsureConfigured();
    if (BridgeAt(path) < 0)
        return false;
    *descriptor = HidReportDescriptor();
    return true;
}

bool HidNodeAccessDenied(const std::string& path)
{
    const std::lock_guard<std::recursive_mutex> held(g_face);
    EnsureConfigured();
    const int index = BridgeAt(path);
    if (index < 0)
        return false;
    return UnitBehind(index).config.accessDenied;
}

std::string HidNodeUsbPort(const std::string& path)
{
    const std::lock_guard<std::recursive_mutex> held(g_face);
    EnsureConfigured();
    const int index = BridgeAt(path);
    return index < 0 ? "" : EmulatedSlot(index);
}
