// The USB face's endpoints: interrupt OUT and IN, each on a thread of its own, and the control
// requests on ep0.
#include "clock/device_time.h"
#include "emulator/emulated_bench.h"
#include "emulator/hid_class_requests.h"
#include "emulator/report_descriptor.h"
#include "emulator/usb_face/usb_descriptors.h"
#include "emulator/usb_face/usb_face.h"

#include <linux/usb/functionfs.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace cp2112;
using namespace hid_class;

namespace {

// A request held by a busy chip counts only when it came more than a frame early: the guest's own
// scheduling may delay a report by that much.
constexpr uint64_t kBusySlackUs = 1000;

// Stops every process whose name is `name`: the program stopped by a busy PC while it waits for an
// answer, at the very moment it asked (a script reacting to the signal file is too slow for that in
// the test machine).
void StopProgramsNamed(const std::string& name)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::string comm;
        std::ifstream(entry.path() / "comm") >> comm;
        const std::string pid = entry.path().filename().string();
        if (comm == name && pid.find_first_not_of("0123456789") == std::string::npos)
            kill(static_cast<pid_t>(std::stol(pid)), SIGSTOP);
    }
}

// `arrivedUs`: when the endpoint handed the report over, taken before anything else is done.
void TakeOutReport(const uint8_t* report, size_t length, uint64_t arrivedUs)
{
    // A read or write request that meets a busy chip waits for the bus: no further OUT report is read
    // meanwhile, while status requests already taken are answered.
    uint64_t holdUs = 0;
    {
        std::lock_guard<std::mutex> lock(g_face.model);
        Trace("out", report, length);
        LogDataWrite(report, length, arrivedUs);
        holdUs = ChipHoldsRequestUs(g_face.unit.chip, report, length);
        if (holdUs > kBusySlackUs)
            CountBusyRequest();
    }
    if (holdUs > 0)
        PassDeviceTimeUs(holdUs);
    std::lock_guard<std::mutex> lock(g_face.model);
    ChipTakeOutReport(g_face.unit.chip, g_face.unit.board, report, length);
    if (!g_face.signalEnterFile.empty() && length >= data_write::kData + 2 && report[0] == kDataWrite &&
        report[data_write::kCount] == 2 && report[data_write::kData] == 0x0F && report[data_write::kData + 1] == 0x40) {
        std::ofstream(g_face.signalEnterFile).put('\n');
        g_face.signalEnterFile.clear();
    }
    if (!g_face.signalStatusFile.empty() && report[0] == kTransferStatusRequest) {
        if (!g_face.stopAtStatus.empty())
            StopProgramsNamed(g_face.stopAtStatus);
        std::ofstream(g_face.signalStatusFile).put('\n');
        g_face.signalStatusFile.clear();
    }
    g_face.inQueued.notify_all();
    // A pulled cable: the device leaves the bus right after the data write before the one the fault
    // names, so that write finds no device. (The cable cannot go before the first data write here.)
    if (!g_face.unplugged && report[0] == kDataWrite && ChipPullsCableAtNextDataWrite(g_face.unit.chip)) {
        g_face.unplugged = true;
        GadgetDetach(g_face.gadget);
    }
}

void Stall(int ep0, bool deviceToHost)
{
    // FunctionFS stalls a request when ep0 is used in the wrong direction for it.
    uint8_t none = 0;
    if (deviceToHost)
        (void)!read(ep0, &none, 0);
    else
        (void)!write(ep0, &none, 0);
}

void Answer(int ep0, const std::vector<uint8_t>& bytes, uint16_t wanted)
{
    (void)!write(ep0, bytes.data(), std::min<size_t>(bytes.size(), wanted));
}

void HandleSetup(int ep0, const usb_ctrlrequest& setup)
{
    const uint8_t type = setup.bRequestType;
    const uint16_t value = le16toh(setup.wValue);
    const uint16_t length = le16toh(setup.wLength);
    const bool deviceToHost = (type & USB_DIR_IN) != 0;
    const uint8_t reportType = static_cast<uint8_t>(value >> 8);
    const uint8_t reportId = static_cast<uint8_t>(value);

    if (type == (USB_DIR_IN | USB_TYPE_STANDARD | USB_RECIP_INTERFACE) && setup.bRequest == USB_REQ_GET_DESCRIPTOR) {
        if (reportType == kReportDescriptor)
            return Answer(ep0, HidReportDescriptor(), length);
        if (reportType == kHidDescriptor)
            return Answer(ep0, HidClassDescriptor(), length);
    } else if (type == (USB_DIR_IN | USB_TYPE_CLASS | USB_RECIP_INTERFACE) && setup.bRequest == kGetReport &&
               reportType == kFeatureReport) {
        uint8_t report[kReportSize] = {reportId};
        int got = 0;
        {
            std::lock_guard<std::mutex> lock(g_face.model);
            got = ChipGetFeature(g_face.unit.chip, report, sizeof report);
            Trace(got > 0 ? "feature-get" : "feature-get-refused", report, got > 0 ? static_cast<size_t>(got) : 1);
        }
        if (got > 0)
            return Answer(ep0, std::vector<uint8_t>(report, report + got), length);
    } else if (type == (USB_DIR_OUT | USB_TYPE_CLASS | USB_RECIP_INTERFACE) && setup.bRequest == kSetReport &&
               (reportType == kFeatureReport || reportType == kOutputReport) && length > 0 && length <= 256) {
        bool refused = false;
        if (reportType == kFeatureReport) {
            std::lock_guard<std::mutex> lock(g_face.model);
            refused = ChipRefusesFeature(g_face.unit.chip, reportId, true);
        }
        if (!refused) {
            uint8_t report[256];
            const ssize_t got = read(ep0, report, length);
            if (got <= 0)
                return;
            if (reportType == kOutputReport)
                return TakeOutReport(report, static_cast<size_t>(got), NowUs());
            std::lock_guard<std::mutex> lock(g_face.model);
            Trace("feature-set", report, static_cast<size_t>(got));
            ChipSetFeature(g_face.unit.chip, report, static_cast<size_t>(got));
            return;
        }
    } else if (type == (USB_DIR_OUT | USB_TYPE_CLASS | USB_RECIP_INTERFACE) &&
               (setup.bRequest == kSetIdle || setup.bRequest == kSetProtocol) && length == 0) {
        uint8_t none = 0;
        (void)!read(ep0, &none, 0);  // acknowledged
        return;
    }
    Stall(ep0, deviceToHost);
}

// The unit is switched off and on: its device leaves the bus, the unit restarts from its flash and
// comes back as a new device, as long after as a technician's hands take (the host's udev then sets
// its node up as for any device).
void PowerCycle()
{
    {
        std::lock_guard<std::mutex> lock(g_face.model);
        if (!g_face.unplugged)
            GadgetDetach(g_face.gadget);
        g_face.unplugged = true;
        EmulatedUnitPowerCycle(g_face.unit);
        Trace("power-cycle", nullptr, 0);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(kPowerCycleOffUs));
    std::lock_guard<std::mutex> lock(g_face.model);
    g_face.unplugged = !GadgetAttach(g_face.gadget);
}

}  // namespace

// Interrupt OUT: each packet is one 64-byte report.
void ServeOut(int endpoint, std::atomic<bool>* finished)
{
    uint8_t report[kReportSize];
    while (!g_face.stop) {
        const ssize_t got = read(endpoint, report, sizeof report);
        const uint64_t arrivedUs = NowUs();
        if (got > 0)
            TakeOutReport(report, static_cast<size_t>(got), arrivedUs);
        else if (!g_face.stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));  // not configured yet
    }
    *finished = true;
}

// Interrupt IN: whatever the chip queued, one report per poll of the host.
void ServeIn(int endpoint, std::atomic<bool>* finished)
{
    uint8_t report[kReportSize];
    while (!g_face.stop) {
        int got = 0;
        {
            std::unique_lock<std::mutex> lock(g_face.model);
            got = ChipGiveInReport(g_face.unit.chip, report, sizeof report, 0);
            if (got <= 0) {
                // Until the chip hands over the report it holds, or queues one.
                const std::optional<uint64_t> dueUs = ChipNextInReportUs(g_face.unit.chip);
                const uint64_t now = NowUs();
                const uint64_t waitUs = dueUs && *dueUs > now ? std::min<uint64_t>(*dueUs - now, 50000) : 50000;
                g_face.inQueued.wait_for(lock, std::chrono::microseconds(waitUs));
                continue;
            }
            Trace("in", report, static_cast<size_t>(got));
        }
        if (write(endpoint, report, static_cast<size_t>(got)) < 0 && !g_face.stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the host went away: the report is lost
    }
    *finished = true;
}

void ServeControl(int ep0)
{
    usb_functionfs_event events[4];
    while (!g_face.stop) {
        if (g_face.powerCycle) {
            g_face.powerCycle = 0;
            PowerCycle();
        }
        pollfd ready{ep0, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0)
            continue;
        const ssize_t got = read(ep0, events, sizeof events);
        if (got <= 0)
            continue;
        for (size_t i = 0; i < static_cast<size_t>(got) / sizeof events[0]; ++i) {
            if (events[i].type == FUNCTIONFS_SETUP)
                HandleSetup(ep0, events[i].u.setup);
        }
    }
}
