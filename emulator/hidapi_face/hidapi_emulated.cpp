// hidapi's functions, answered by the emulated unit instead of the OS.
#include "emulator/hidapi_face/hidapi_emulated.h"

#include "clock/device_time.h"
#include "clock/wait.h"
#include "emulator/hidapi_face/bench_time.h"
#include "emulator/hidapi_face/device_listing.h"
#include "emulator/hidapi_face/node_folder.h"
#include "emulator/report_descriptor.h"
#include "hidsmbus/hid_node.h"

#include <hidapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Like hidraw, the face takes any number of openers of one bridge and gives each its own copy of
// every input report; keeping a second program off a bridge is the bridge lock's job. An opener
// holds the device that was at its port when it opened: once that device has gone (unplugged, or
// its unit power-cycled) it is served no more, like a node whose device went.
struct hid_device_ {
    size_t slot;
    int attachment;
    std::deque<std::vector<uint8_t>> in;
    bool stalled = false;  // the unit's "host-stall" has stopped this opener's program
};

namespace {

// The face: the one bench it serves and who has it open. One thread per unit may call in at once:
// every call holds the face for its length. (A unit's chip waits on the clock of the thread that
// drives it.)
// A technician's change waiting for its unit's ExitBootloader and its time.
struct ChangeAfterExit {
    size_t slot = 0;
    uint64_t afterUs = 0;
    SlotChange change = SlotChange::PowerCycle;
    EmulatedUnitConfig swapIn;
    int exitsBefore = 0;  // the board's ExitBootloader count when it was asked for
};

struct InProcessFace {
    std::recursive_mutex lock;
    std::vector<ChangeAfterExit> changes;
    std::vector<int> cycledAtExits;  // per port: the ExitBootloader count of the last power-cycle-after cycle
    std::function<void(int)> onListing;
    bool configured = false;
    int listings = 0;
    int openedIndex = -1;
    std::vector<hid_device*> open;
    EmulatedBench bench;
    BenchTime time;
};

InProcessFace g_face;

// The longest a call waits, in real time, for the threads that keep looking to see a slot as it is.
constexpr std::chrono::seconds kLongestWaitForLookers{3};

// hidapi's calls that act on no device (hid_init, hid_enumerate, hid_open_path) share one error text,
// which each frees and replaces: a thread that comes into one while another thread is inside frees
// it twice. The face ends the run there, as the library would, and lets the other threads in while
// it is inside.
std::atomic<int> g_inLibraryCall{0};

class LibraryCall {
public:
    LibraryCall()
    {
        if (g_inLibraryCall.fetch_add(1) != 0) {
            std::fputs(
                "emulated hidapi: two threads in its calls on no device at once (hidapi frees its error "
                "text twice)\n",
                stderr);
            std::abort();
        }
        std::this_thread::yield();
    }
    ~LibraryCall() { g_inLibraryCall.fetch_sub(1); }
    LibraryCall(const LibraryCall&) = delete;
    LibraryCall& operator=(const LibraryCall&) = delete;
};

using Held = std::lock_guard<std::recursive_mutex>;

// A thread that ended comes to the bench no more: its clock and its looks are forgotten.
struct ForgottenWhenItEnds {
    bool came = false;
    ForgottenWhenItEnds() = default;
    ForgottenWhenItEnds(const ForgottenWhenItEnds&) = delete;
    ForgottenWhenItEnds& operator=(const ForgottenWhenItEnds&) = delete;
    ~ForgottenWhenItEnds()
    {
        if (!came)
            return;
        const std::lock_guard<std::recursive_mutex> held(g_face.lock);
        g_face.time.Ended(std::this_thread::get_id());
    }
};
thread_local ForgottenWhenItEnds t_thread;

// The bench's time, as the calling thread comes to it.
uint64_t BenchNow()
{
    t_thread.came = true;
    return g_face.time.Now();
}

void CallerListed()
{
    t_thread.came = true;
    g_face.time.Listed();
}

// A test sets the bench up itself; the emulated programs take it from the environment on first use.
void EnsureConfigured()
{
    if (g_face.configured)
        return;
    EmulatedBench bench;
    if (!BenchFromEnvironment(&bench))
        std::exit(2);
    EmulatedBenchReset(std::move(bench));
}

bool Listed(size_t slot)
{
    return slot < g_face.bench.slots.size() && g_face.bench.slots[slot].attached;
}

// The listed bridge at `path`, or -1.
int BridgeAt(const std::string& path)
{
    for (size_t slot = 0; slot < g_face.bench.slots.size(); ++slot) {
        if (Listed(slot) && EmulatedBridgePath(static_cast<int>(slot)) == path)
            return static_cast<int>(slot);
    }
    return -1;
}

bool IsOpen(hid_device* device)
{
    return device != nullptr && std::find(g_face.open.begin(), g_face.open.end(), device) != g_face.open.end();
}

// The unit `device` was opened on, while that device is still there; null once it has gone.
EmulatedUnit* Serving(hid_device* device)
{
    if (!IsOpen(device))
        return nullptr;
    BenchSlot& slot = g_face.bench.slots[device->slot];
    if (!slot.attached || slot.attachments != device->attachment)
        return nullptr;
    return &*slot.unit;
}

// What a unit's chip has sent goes to every opener of that unit's device.
int PassInReportsToOpeners(const hid_device* reader, EmulatedUnit& unit)
{
    uint8_t report[cp2112::kReportSize];
    int got = 0;
    while ((got = ChipGiveInReport(unit.chip, report, sizeof report, 0)) > 0) {
        for (hid_device* device : g_face.open) {
            if (device->slot == reader->slot && device->attachment == reader->attachment)
                device->in.emplace_back(report, report + got);
        }
    }
    return got;
}

// What a test sees where there is no unit: a board and a chip that saw nothing.
EmulatedUnit& NoUnit()
{
    static EmulatedUnit none;
    EmulatedUnitStart(none, EmulatedUnitConfig{});
    return none;
}

EmulatedUnit& FirstWithSerial()
{
    EmulatedUnit* unit = BenchFirstWithSerial(g_face.bench);
    return unit != nullptr ? *unit : NoUnit();
}

EmulatedUnit& UnitAt(int slot)
{
    const size_t index = static_cast<size_t>(slot);
    if (slot < 0 || index >= g_face.bench.slots.size() || !g_face.bench.slots[index].unit)
        return NoUnit();
    return *g_face.bench.slots[index].unit;
}

// The board's last ExitBootloader was at least `afterUs` ago on the bench's time, and came after
// `exitsBefore` of them.
bool ExitedLongEnoughAgo(const EmulatedUnit& unit, int exitsBefore, uint64_t afterUs, uint64_t nowUs)
{
    const EmulatedBoardState& board = unit.board.state;
    return board.exitBootloaderCount > exitsBefore && nowUs >= board.lastExitUs + afterUs;
}

// The slots whose timed step the calling thread waits for the threads that keep looking to see:
// hidapi's own calls hold the library's lock (hid_transport_hidapi.cpp), so the wait is made at the
// next call of the thread's that holds none (PayOwedWait).
thread_local std::vector<size_t> t_owedWaits;

// Takes each slot's timed step that is due once the threads that keep looking have seen the slot as
// it was. A step that waits for others only (the caller has seen the slot) is owed a wait.
void TakeTimedSteps()
{
    const uint64_t nowUs = BenchNow();
    for (size_t port = 0; port < g_face.bench.slots.size(); ++port) {
        BenchSlot& slot = g_face.bench.slots[port];
        const SlotStep step = BenchDueStep(slot, nowUs);
        if (step == SlotStep::None || !g_face.time.CallerSaw(port))
            continue;
        if (!g_face.time.OthersSaw(port)) {
            t_owedWaits.push_back(port);
            continue;
        }
        BenchTakeStep(slot, step);
        g_face.time.Changed(port);
    }
}

// The technician's changes whose time has come (those a test asked for, and the power cycles of
// units with a power-cycle-after fault), then the bench's own timed steps.
void MakeDueChanges()
{
    const uint64_t nowUs = BenchNow();
    EmulatedBench& bench = g_face.bench;
    for (size_t i = 0; i < g_face.changes.size();) {
        const ChangeAfterExit change = g_face.changes[i];
        BenchSlot* slot = change.slot < bench.slots.size() ? &bench.slots[change.slot] : nullptr;
        if (slot == nullptr || !slot->unit ||
            !ExitedLongEnoughAgo(*slot->unit, change.exitsBefore, change.afterUs, nowUs)) {
            ++i;
            continue;
        }
        g_face.changes.erase(g_face.changes.begin() + static_cast<long>(i));
        if (change.change == SlotChange::PowerCycle) {
            BenchPowerCycle(bench, change.slot, nowUs);
        } else {
            BenchDetach(bench, change.slot);
            if (change.change == SlotChange::Swap)
                BenchAttach(bench, change.slot, change.swapIn, nowUs);
        }
        g_face.time.Changed(change.slot);
    }
    g_face.cycledAtExits.resize(bench.slots.size(), 0);
    for (size_t port = 0; port < bench.slots.size(); ++port) {
        const BenchSlot& slot = bench.slots[port];
        if (!slot.unit || slot.unit->chip.config.powerCycleAfterExitMs <= 0)
            continue;
        const uint64_t afterUs = static_cast<uint64_t>(slot.unit->chip.config.powerCycleAfterExitMs) * 1000;
        if (ExitedLongEnoughAgo(*slot.unit, g_face.cycledAtExits[port], afterUs, nowUs)) {
            g_face.cycledAtExits[port] = slot.unit->board.state.exitBootloaderCount;
            BenchPowerCycle(bench, port, nowUs);
            g_face.time.Changed(port);
        }
    }
    TakeTimedSteps();
}

// Waits in real time, up to kLongestWaitForLookers, until the threads that keep looking have seen
// the slots the caller waits for; meanwhile the caller counts as one that looks, so that two threads
// that wait for each other both go on.
void PayOwedWait()
{
    if (t_owedWaits.empty())
        return;
    const auto since = std::chrono::steady_clock::now();
    std::unique_lock<std::recursive_mutex> held(g_face.lock);
    for (;;) {
        CallerListed();
        const bool seen = std::all_of(t_owedWaits.begin(), t_owedWaits.end(),
                                      [](size_t slot) { return g_face.time.OthersSaw(slot); });
        if (seen || std::chrono::steady_clock::now() - since > kLongestWaitForLookers)
            break;
        held.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        held.lock();
    }
    t_owedWaits.clear();
}

}  // namespace

std::string EmulatedBridgePath(int index)
{
    const Held held(g_face.lock);
    const size_t slot = static_cast<size_t>(index);
    const int attachment = slot < g_face.bench.slots.size() ? g_face.bench.slots[slot].attachments : 1;
    const std::filesystem::path node = EmulatedNodeFolder() / EmulatedNodeName(index, attachment);
    if (!std::filesystem::exists(node))
        std::ofstream(node).put('\n');
    return node.string();
}

void EmulatedBenchReset(EmulatedBench bench)
{
    const Held held(g_face.lock);
    g_face.configured = true;
    g_face.listings = 0;
    for (hid_device* device : g_face.open)
        delete device;
    g_face.open.clear();
    g_face.openedIndex = -1;
    g_face.changes.clear();
    g_face.cycledAtExits.clear();
    g_face.onListing = nullptr;
    g_face.bench = std::move(bench);
    g_face.time.Reset();
}

void EmulatedUnitsReset(const std::vector<EmulatedUnitConfig>& units)
{
    EmulatedBenchReset(BenchOfUnits(units));
}

void EmulatedUnitReset(const EmulatedUnitConfig& config)
{
    EmulatedBenchReset(BenchOfConfig(config));
}

void EmulatedSlotAttach(int slot, const EmulatedUnitConfig& config)
{
    const Held held(g_face.lock);
    BenchAttach(g_face.bench, static_cast<size_t>(slot), config, BenchNow());
    g_face.time.Changed(static_cast<size_t>(slot));
    g_face.cycledAtExits.resize(g_face.bench.slots.size(), 0);
    g_face.cycledAtExits[static_cast<size_t>(slot)] = 0;
}

void EmulatedSlotAfterExit(int slot, uint32_t afterMs, SlotChange change, const EmulatedUnitConfig& swapIn)
{
    const Held held(g_face.lock);
    const EmulatedUnit& unit = UnitAt(slot);
    g_face.changes.push_back(
        {static_cast<size_t>(slot), uint64_t{afterMs} * 1000, change, swapIn, unit.board.state.exitBootloaderCount});
}

bool EmulatedSlotReattach(int slot)
{
    const Held held(g_face.lock);
    g_face.time.Changed(static_cast<size_t>(slot));
    return BenchReattach(g_face.bench, static_cast<size_t>(slot), BenchNow());
}

bool EmulatedSlotDetach(int slot)
{
    const Held held(g_face.lock);
    g_face.time.Changed(static_cast<size_t>(slot));
    return BenchDetach(g_face.bench, static_cast<size_t>(slot));
}

bool EmulatedSlotPowerCycle(int slot)
{
    const Held held(g_face.lock);
    g_face.time.Changed(static_cast<size_t>(slot));
    return BenchPowerCycle(g_face.bench, static_cast<size_t>(slot), BenchNow());
}

const EmulatedBoardState& EmulatedBoard()
{
    return FirstWithSerial().board.state;
}

const EmulatedBoardState& EmulatedBoardOf(int unit)
{
    return UnitAt(unit).board.state;
}

const std::vector<HostReport>& EmulatedHostReports()
{
    return FirstWithSerial().chip.hostReports;
}

const std::vector<HostReport>& EmulatedHostReportsOf(int unit)
{
    return UnitAt(unit).chip.hostReports;
}

void EmulatedUnitQueueInReport(const std::vector<uint8_t>& report)
{
    FirstWithSerial().chip.inQueue.push_back(QueuedInReport{report, 0});
}

void EmulatedOnListing(std::function<void(int)> hook)
{
    const Held held(g_face.lock);
    g_face.onListing = std::move(hook);
}

void EmulatedUnitOnBusWrite(std::function<void(const BusEvent&)> hook)
{
    FirstWithSerial().board.onWrite = std::move(hook);
}

int EmulatedRequestsMetBusyChip()
{
    int met = 0;
    for (const BenchSlot& slot : g_face.bench.slots) {
        if (slot.unit)
            met += slot.unit->chip.requestsMetBusy;
    }
    return met;
}

int EmulatedListings()
{
    const Held held(g_face.lock);  // a test's technician asks while the program lists
    return g_face.listings;
}

int EmulatedOpenedBridge()
{
    return g_face.openedIndex;
}

bool EmulatedBridgeIsOpen()
{
    return !g_face.open.empty();
}

int HID_API_EXPORT hid_init(void)
{
    const LibraryCall call;
    const Held held(g_face.lock);
    EnsureConfigured();
    return 0;
}

int HID_API_EXPORT hid_exit(void)
{
    return 0;
}

struct hid_device_info HID_API_EXPORT* hid_enumerate(unsigned short vendor_id, unsigned short product_id)
{
    const LibraryCall call;
    const Held held(g_face.lock);
    EnsureConfigured();
    ++g_face.listings;
    if (g_face.onListing)
        g_face.onListing(g_face.listings);
    MakeDueChanges();
    CallerListed();
    if ((vendor_id != 0 && vendor_id != 0x10C4) || (product_id != 0 && product_id != 0x1A22))
        return nullptr;
    hid_device_info* first = nullptr;
    hid_device_info** tail = &first;
    for (size_t slot = 0; slot < g_face.bench.slots.size(); ++slot) {
        if (!Listed(slot))
            continue;
        hid_device_info* info =
            NewBridgeListing(EmulatedBridgePath(static_cast<int>(slot)), g_face.bench.slots[slot].serial);
        *tail = info;
        tail = &info->next;
    }
    return first;
}

void HID_API_EXPORT hid_free_enumeration(struct hid_device_info* devs)
{
    FreeDeviceListings(devs);
    PayOwedWait();
}

HID_API_EXPORT hid_device* hid_open_path(const char* path)
{
    const LibraryCall call;
    const Held held(g_face.lock);
    EnsureConfigured();
    MakeDueChanges();
    const int index = path != nullptr ? BridgeAt(path) : -1;
    if (index < 0 || UnitAt(index).chip.config.openRefused ||
        !BenchNodeOpenable(g_face.bench.slots[static_cast<size_t>(index)]))
        return nullptr;
    const BenchSlot& slot = g_face.bench.slots[static_cast<size_t>(index)];
    g_face.open.push_back(new hid_device{static_cast<size_t>(index), slot.attachments, {}, false});
    g_face.openedIndex = index;
    return g_face.open.back();
}

// Every interrupt report waits for a frame of its own (PassReportFrame), and a read or write request
// that meets a busy chip waits for the bus; both wait without holding the face, so that one unit's
// waits never hold another's.
int HID_API_EXPORT hid_write(hid_device* device, const unsigned char* data, size_t length)
{
    PassReportFrame();
    std::unique_lock<std::recursive_mutex> held(g_face.lock);
    EmulatedUnit* unit = Serving(device);
    if (unit == nullptr || data == nullptr)
        return -1;
    const uint64_t holdUs = ChipHoldsRequestUs(unit->chip, data, length);
    if (holdUs > 0) {
        ++unit->chip.requestsMetBusy;
        held.unlock();
        PassDeviceTimeUs(holdUs);
        held.lock();
        if ((unit = Serving(device)) == nullptr)
            return -1;
    }
    return ChipTakeOutReport(unit->chip, unit->board, data, length);
}

int HID_API_EXPORT hid_read_timeout(hid_device* device, unsigned char* data, size_t length, int milliseconds)
{
    std::unique_lock<std::recursive_mutex> held(g_face.lock);
    EmulatedUnit* unit = Serving(device);
    if (unit == nullptr || data == nullptr)
        return -1;
    if (PassInReportsToOpeners(device, *unit) < 0)
        return -1;
    const std::optional<uint64_t> dueUs = ChipNextInReportUs(unit->chip);
    const uint64_t now = NowUs();
    if (device->in.empty() && dueUs &&
        (milliseconds < 0 || *dueUs <= now + static_cast<uint64_t>(milliseconds) * 1000)) {
        // A report the chip hands over late, within the host's wait.
        held.unlock();
        PassDeviceTimeUs(*dueUs - now);
        held.lock();
        if ((unit = Serving(device)) == nullptr || PassInReportsToOpeners(device, *unit) < 0)
            return -1;
    }
    if (device->in.empty()) {
        // Nothing will come while the host waits: the chip only answers requests.
        if (milliseconds < 0)
            return -1;
        held.unlock();
        if (milliseconds > 0)
            WaitMs(static_cast<uint32_t>(milliseconds));
        return 0;
    }
    const std::vector<uint8_t> next = std::move(device->in.front());
    device->in.pop_front();
    const int stallMs = unit->chip.config.hostStallMs;
    const bool stall = stallMs > 0 && !device->stalled && next[0] == cp2112::kTransferStatusResponse;
    device->stalled = device->stalled || stall;
    held.unlock();
    const size_t got = std::min(length, next.size());
    std::memcpy(data, next.data(), got);
    PassReportFrame();
    if (stall)
        PassDeviceTimeUs(static_cast<uint64_t>(stallMs) * 1000);
    return static_cast<int>(got);
}

int HID_API_EXPORT hid_send_feature_report(hid_device* device, const unsigned char* data, size_t length)
{
    const Held held(g_face.lock);
    EmulatedUnit* unit = Serving(device);
    if (unit == nullptr || data == nullptr)
        return -1;
    return ChipSetFeature(unit->chip, data, length);
}

int HID_API_EXPORT hid_get_feature_report(hid_device* device, unsigned char* data, size_t length)
{
    const Held held(g_face.lock);
    EmulatedUnit* unit = Serving(device);
    if (unit == nullptr || data == nullptr)
        return -1;
    return ChipGetFeature(unit->chip, data, length);
}

void HID_API_EXPORT hid_close(hid_device* device)
{
    const Held held(g_face.lock);
    if (!IsOpen(device))
        return;
    g_face.open.erase(std::find(g_face.open.begin(), g_face.open.end(), device));
    delete device;
}

// The node's side (hidsmbus/hid_node.h), answered from the model in place of sysfs and the node's
// permissions.
bool HidNodeReportDescriptor(const std::string& path, std::vector<uint8_t>* descriptor)
{
    const Held held(g_face.lock);
    EnsureConfigured();
    if (BridgeAt(path) < 0)
        return false;
    *descriptor = HidReportDescriptor();
    return true;
}

bool HidNodeAccessDenied(const std::string& path)
{
    PayOwedWait();
    const Held held(g_face.lock);
    EnsureConfigured();
    const int index = BridgeAt(path);
    // Before the system has set its node up, the node is root's alone.
    return index >= 0 && (UnitAt(index).chip.config.accessDenied ||
                          !BenchNodeOpenable(g_face.bench.slots[static_cast<size_t>(index)]));
}

std::string HidNodeUsbPort(const std::string& path)
{
    const Held held(g_face.lock);
    EnsureConfigured();
    const int index = BridgeAt(path);
    return index < 0 ? "" : g_face.bench.slots[static_cast<size_t>(index)].port;
}
