// The emulated unit's USB face: the same chip and board models that stand in for hidapi in the
// tests, served to a real host as a USB HID device through FunctionFS (a dummy UDC in a test
// machine), so that the kernel's USB, HID and hidraw layers, hidapi, Wine and udev all take part.
//
//   vornic-usb-bridge --udc dummy_udc.N [--serial TEXT | --no-serial] [--product 0xPID] [--flash FILE]
//                     [--log FILE] [--signal-enter FILE]
//
// The unit comes from the VORNIC_EMU_* variables, as for the emulated build. The device is plugged
// in at start and stays until SIGTERM; then the board's flash goes to the --flash file, and to the
// --log file: every data write as it reached the face ("write <us> <bytes>"), the number of read and
// write requests that arrived more than 1 ms before the running transfer's end ("busy-requests N"),
// and every report in and out with its time ("trace ..."). --signal-enter creates FILE once the board
// has received EnterBootloader, for a script that starts something then. A "pull-cable-at=N" fault unplugs the
// device for real, so that the host's Nth data write meets a device that has gone.
#include "clock/device_time.h"
#include "emulator/emulated_unit.h"
#include "emulator/report_descriptor.h"
#include "emulator/usb_face/usb_descriptors.h"
#include "emulator/usb_face/usb_gadget.h"
#include "hidsmbus/cp2112_reports.h"

#include <linux/usb/ch9.h>
#include <linux/usb/functionfs.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace cp2112;

namespace {

constexpr uint8_t kGetReport = 0x01;
constexpr uint8_t kSetReport = 0x09;
constexpr uint8_t kSetIdle = 0x0A;
constexpr uint8_t kSetProtocol = 0x0B;
constexpr uint8_t kOutputReport = 2;
constexpr uint8_t kFeatureReport = 3;

// A request held by a busy chip counts only when it came more than a frame early: the guest's own
// scheduling may delay a report by that much.
constexpr uint64_t kBusySlackUs = 1000;

// The one unit this face serves. The models are single-threaded: one lock for every call into
// them, and for the log below.
EmulatedUnit g_unit;
std::mutex g_model;
std::condition_variable g_inQueued;
volatile sig_atomic_t g_stop = 0;
GadgetSettings g_gadget;
bool g_unplugged = false;
uint64_t g_startUs = 0;
std::vector<std::string> g_writes;
std::vector<std::string> g_trace;
int g_busyRequests = 0;
std::string g_signalEnterFile;

std::string Hex(const uint8_t* bytes, size_t length)
{
    std::string text;
    char byte[4];
    for (size_t i = 0; i < length; ++i) {
        std::snprintf(byte, sizeof byte, i == 0 ? "%02x" : " %02x", bytes[i]);
        text += byte;
    }
    return text;
}

// One line of the trace: the time since start in microseconds, what, and the report's first bytes.
void Trace(const char* what, const uint8_t* report, size_t length)
{
    g_trace.push_back(std::to_string(NowUs() - g_startUs) + " " + what + " " + Hex(report, std::min<size_t>(length, 24)));
}

void OnStop(int)
{
    g_stop = 1;
}

void OnWake(int)
{
}

void Handle(int signal, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;  // no SA_RESTART: a blocked endpoint read must return on a signal
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// `arrivedUs`: when the endpoint handed the report over, taken before anything else is done.
void TakeOutReport(const uint8_t* report, size_t length, uint64_t arrivedUs)
{
    // A read or write request that meets a busy chip waits for the bus: no further OUT report is read
    // meanwhile, while status requests already taken are answered.
    uint64_t holdUs = 0;
    {
        std::lock_guard<std::mutex> lock(g_model);
        Trace("out", report, length);
        if (length >= data_write::kData && report[0] == kDataWrite)
            g_writes.push_back(std::to_string(arrivedUs - g_startUs) + " " +
                               Hex(&report[data_write::kData],
                                   std::min<size_t>(report[data_write::kCount], length - data_write::kData)));
        holdUs = ChipHoldsRequestUs(g_unit, report, length);
        if (holdUs > kBusySlackUs)
            ++g_busyRequests;
    }
    if (holdUs > 0)
        PassDeviceTimeUs(holdUs);
    std::lock_guard<std::mutex> lock(g_model);
    ChipTakeOutReport(g_unit, report, length);
    if (!g_signalEnterFile.empty() && length >= data_write::kData + 2 && report[0] == kDataWrite &&
        report[data_write::kCount] == 2 && report[data_write::kData] == 0x0F && report[data_write::kData + 1] == 0x40) {
        std::ofstream(g_signalEnterFile).put('\n');
        g_signalEnterFile.clear();
    }
    g_inQueued.notify_all();
    // A pulled cable: the device leaves the bus right after the data write before the one the fault
    // names, so that write finds no device. (The cable cannot go before the first data write here.)
    if (!g_unplugged && report[0] == kDataWrite && ChipPullsCableAtNextDataWrite(g_unit)) {
        g_unplugged = true;
        GadgetDetach(g_gadget);
    }
}

// Interrupt OUT: each packet is one 64-byte report.
void ServeOut(int endpoint, std::atomic<bool>* finished)
{
    uint8_t report[kReportSize];
    while (!g_stop) {
        const ssize_t got = read(endpoint, report, sizeof report);
        const uint64_t arrivedUs = NowUs();
        if (got > 0)
            TakeOutReport(report, static_cast<size_t>(got), arrivedUs);
        else if (!g_stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));  // not configured yet
    }
    *finished = true;
}

// Interrupt IN: whatever the chip queued, one report per poll of the host.
void ServeIn(int endpoint, std::atomic<bool>* finished)
{
    uint8_t report[kReportSize];
    while (!g_stop) {
        int got = 0;
        {
            std::unique_lock<std::mutex> lock(g_model);
            got = ChipGiveInReport(g_unit, report, sizeof report, 0);
            if (got <= 0) {
                g_inQueued.wait_for(lock, std::chrono::milliseconds(50));
                continue;
            }
            Trace("in", report, static_cast<size_t>(got));
        }
        if (write(endpoint, report, static_cast<size_t>(got)) < 0 && !g_stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the host went away: the report is lost
    }
    *finished = true;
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
        if (reportType == 0x22)
            return Answer(ep0, HidReportDescriptor(), length);
        if (reportType == 0x21)
            return Answer(ep0, HidClassDescriptor(), length);
    } else if (type == (USB_DIR_IN | USB_TYPE_CLASS | USB_RECIP_INTERFACE) && setup.bRequest == kGetReport &&
               reportType == kFeatureReport) {
        uint8_t report[kReportSize] = {reportId};
        int got = 0;
        {
            std::lock_guard<std::mutex> lock(g_model);
            got = ChipGetFeature(g_unit, report, sizeof report);
            Trace(got > 0 ? "feature-get" : "feature-get-refused", report, got > 0 ? static_cast<size_t>(got) : 1);
        }
        if (got > 0)
            return Answer(ep0, std::vector<uint8_t>(report, report + got), length);
    } else if (type == (USB_DIR_OUT | USB_TYPE_CLASS | USB_RECIP_INTERFACE) && setup.bRequest == kSetReport &&
               (reportType == kFeatureReport || reportType == kOutputReport) && length > 0 && length <= 256) {
        bool refused = false;
        if (reportType == kFeatureReport) {
            std::lock_guard<std::mutex> lock(g_model);
            refused = ChipRefusesFeature(g_unit, reportId, true);
        }
        if (!refused) {
            uint8_t report[256];
            const ssize_t got = read(ep0, report, length);
            if (got <= 0)
                return;
            if (reportType == kOutputReport)
                return TakeOutReport(report, static_cast<size_t>(got), NowUs());
            std::lock_guard<std::mutex> lock(g_model);
            Trace("feature-set", report, static_cast<size_t>(got));
            ChipSetFeature(g_unit, report, static_cast<size_t>(got));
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

void ServeControl(int ep0)
{
    usb_functionfs_event events[4];
    while (!g_stop) {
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

bool WriteAll(int fd, const std::vector<uint8_t>& bytes, const char* what)
{
    if (write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()))
        return true;
    std::fprintf(stderr, "usb bridge: FunctionFS refused the %s: %s\n", what, std::strerror(errno));
    return false;
}

int Usage()
{
    std::fputs("usage: vornic-usb-bridge --udc NAME [--serial TEXT | --no-serial] [--product 0xPID] [--flash FILE]"
               " [--log FILE] [--signal-enter FILE]\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string flashFile;
    std::string logFile;
    g_gadget.manufacturer = kEmulatedManufacturer;
    g_gadget.product = kEmulatedProduct;
    g_gadget.serial = EmulatedSerial(0);
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--udc" && hasValue)
            g_gadget.udc = argv[++i];
        else if (option == "--serial" && hasValue)
            g_gadget.serial = argv[++i];
        else if (option == "--no-serial")
            g_gadget.serial.clear();
        else if (option == "--product" && hasValue)
            g_gadget.productId = static_cast<uint16_t>(std::strtoul(argv[++i], nullptr, 0));
        else if (option == "--flash" && hasValue)
            flashFile = argv[++i];
        else if (option == "--log" && hasValue)
            logFile = argv[++i];
        else if (option == "--signal-enter" && hasValue)
            g_signalEnterFile = argv[++i];
        else
            return Usage();
    }
    if (g_gadget.udc.empty())
        return Usage();
    g_gadget.name = "vornic_" + g_gadget.udc;
    for (char& c : g_gadget.name)
        c = c == '.' ? '_' : c;

    EmulatedUnitConfig config;
    if (!EmulatedUnitConfigFromEnvironment(&config))
        return 2;
    config.recordTraffic = false;
    EmulatedUnitStart(g_unit, config);
    g_startUs = NowUs();

    // The face stands in for hardware, which answers whatever else the machine is doing: its threads
    // (made below, they inherit this) run before ordinary processes, so that the times it logs are
    // the host's and not its own wake-up delays. Without the right to, it runs as it is.
    sched_param realTime{};
    realTime.sched_priority = 50;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &realTime);

    Handle(SIGTERM, OnStop);
    Handle(SIGINT, OnStop);
    Handle(SIGUSR1, OnWake);

    std::string folder;
    if (!GadgetCreate(g_gadget, &folder)) {
        GadgetRemove(g_gadget);
        return 1;
    }
    const int ep0 = open((folder + "/ep0").c_str(), O_RDWR);
    if (ep0 < 0 || !WriteAll(ep0, FunctionFsDescriptors(), "descriptors") ||
        !WriteAll(ep0, FunctionFsStrings(), "strings")) {
        if (ep0 >= 0)
            close(ep0);
        GadgetRemove(g_gadget);
        return 1;
    }
    const int in = open((folder + "/ep1").c_str(), O_RDWR);
    const int out = open((folder + "/ep2").c_str(), O_RDWR);
    std::atomic<bool> inFinished{false};
    std::atomic<bool> outFinished{false};
    std::thread inThread(ServeIn, in, &inFinished);
    std::thread outThread(ServeOut, out, &outFinished);
    const bool attached = GadgetAttach(g_gadget);
    if (attached)
        ServeControl(ep0);

    g_stop = 1;
    {
        std::lock_guard<std::mutex> lock(g_model);
        if (!g_unplugged)
            GadgetDetach(g_gadget);
    }
    g_inQueued.notify_all();
    // Endpoint reads and writes block in the kernel: a signal without SA_RESTART ends them.
    while (!inFinished || !outFinished) {
        pthread_kill(inThread.native_handle(), SIGUSR1);
        pthread_kill(outThread.native_handle(), SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    inThread.join();
    outThread.join();

    if (!flashFile.empty()) {
        const std::vector<uint8_t>& flash = g_unit.board.state.flash;
        std::ofstream(flashFile, std::ios::binary)
            .write(reinterpret_cast<const char*>(flash.data()), static_cast<std::streamsize>(flash.size()));
    }
    if (!logFile.empty()) {
        std::ofstream log(logFile);
        for (const std::string& write : g_writes)
            log << "write " << write << "\n";
        log << "busy-requests " << g_busyRequests << "\n";
        for (const std::string& line : g_trace)
            log << "trace " << line << "\n";
    }
    close(in);
    close(out);
    close(ep0);
    GadgetRemove(g_gadget);
    return attached ? 0 : 1;
}
