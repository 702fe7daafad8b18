// The emulated unit's USB face: the same chip and board models that stand in for hidapi in the
// tests, served to a real host as a USB HID device through FunctionFS (a dummy UDC in a test
// machine), so that the kernel's USB, HID and hidraw layers, hidapi, Wine and udev all take part.
//
//   vornic-usb-bridge --udc dummy_udc.N [--serial TEXT | --no-serial] [--product 0xPID] [--flash FILE]
//                     [--log FILE] [--signal-enter FILE] [--signal-status FILE [--stop-at-status NAME]]
//
// The unit comes from the VORNIC_EMU_* variables, as for the emulated build. The device is plugged
// in at start and stays until SIGTERM; SIGHUP switches the unit off and on (the device leaves the
// bus, the board restarts from its flash, and the device comes back, as after a power cycle); then the board's flash
// goes to the --flash file, and to the
// --log file: every data write as it reached the face ("write <us> <bytes>"), the number of read and
// write requests that arrived more than 1 ms before the running transfer's end ("busy-requests N"),
// and every report in and out with its time ("trace ..."). --signal-enter creates FILE once the board
// has received EnterBootloader, for a script that starts something then, and --signal-status once the
// chip has received its first transfer status request; --stop-at-status stops (SIGSTOP) every
// program of that name just before, as a busy PC would, for the script to let it go on. A "pull-cable-at=N"
// fault unplugs the device for real, so that the host's Nth data write meets a device that has gone.
//
// This file is the command line and the device's life; the endpoints are in usb_endpoints.cpp and
// the log in usb_face_log.cpp (usb_face.h is what they share).
#include "emulator/usb_face/usb_descriptors.h"
#include "emulator/usb_face/usb_face.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

UsbFace g_face;

namespace {

void OnStop(int)
{
    g_face.stop = 1;
}

void OnPowerCycle(int)
{
    g_face.powerCycle = 1;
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

bool WriteAll(int fd, const std::vector<uint8_t>& bytes, const char* what)
{
    if (write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()))
        return true;
    std::fprintf(stderr, "usb bridge: FunctionFS refused the %s: %s\n", what, std::strerror(errno));
    return false;
}

int Usage()
{
    std::fputs(
        "usage: vornic-usb-bridge --udc NAME [--serial TEXT | --no-serial] [--product 0xPID] [--flash FILE]"
        " [--log FILE] [--signal-enter FILE] [--signal-status FILE [--stop-at-status NAME]]\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string flashFile;
    std::string logFile;
    g_face.gadget.manufacturer = kEmulatedManufacturer;
    g_face.gadget.product = kEmulatedProduct;
    g_face.gadget.serial = EmulatedSerial(0);
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--udc" && hasValue)
            g_face.gadget.udc = argv[++i];
        else if (option == "--serial" && hasValue)
            g_face.gadget.serial = argv[++i];
        else if (option == "--no-serial")
            g_face.gadget.serial.clear();
        else if (option == "--product" && hasValue)
            g_face.gadget.productId = static_cast<uint16_t>(std::strtoul(argv[++i], nullptr, 0));
        else if (option == "--flash" && hasValue)
            flashFile = argv[++i];
        else if (option == "--log" && hasValue)
            logFile = argv[++i];
        else if (option == "--signal-enter" && hasValue)
            g_face.signalEnterFile = argv[++i];
        else if (option == "--signal-status" && hasValue)
            g_face.signalStatusFile = argv[++i];
        else if (option == "--stop-at-status" && hasValue)
            g_face.stopAtStatus = argv[++i];
        else
            return Usage();
    }
    if (g_face.gadget.udc.empty())
        return Usage();
    g_face.gadget.name = "vornic_" + g_face.gadget.udc;
    for (char& c : g_face.gadget.name)
        c = c == '.' ? '_' : c;

    EmulatedUnitConfig config;
    if (!EmulatedUnitConfigFromEnvironment(&config))
        return 2;
    config.recordTraffic = false;
    EmulatedUnitStart(g_face.unit, config);
    StartFaceLog();

    // The face stands in for hardware, which answers whatever else the machine is doing: its threads
    // (made below, they inherit this) run before ordinary processes, so that the times it logs are
    // the host's and not its own wake-up delays. Without the right to, it runs as it is.
    sched_param realTime{};
    realTime.sched_priority = 50;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &realTime);

    Handle(SIGTERM, OnStop);
    Handle(SIGINT, OnStop);
    Handle(SIGUSR1, OnWake);
    Handle(SIGHUP, OnPowerCycle);

    std::string folder;
    if (!GadgetCreate(g_face.gadget, &folder)) {
        GadgetRemove(g_face.gadget);
        return 1;
    }
    const int ep0 = open((folder + "/ep0").c_str(), O_RDWR);
    if (ep0 < 0 || !WriteAll(ep0, FunctionFsDescriptors(), "descriptors") ||
        !WriteAll(ep0, FunctionFsStrings(), "strings")) {
        if (ep0 >= 0)
            close(ep0);
        GadgetRemove(g_face.gadget);
        return 1;
    }
    const int in = open((folder + "/ep1").c_str(), O_RDWR);
    const int out = open((folder + "/ep2").c_str(), O_RDWR);
    std::atomic<bool> inFinished{false};
    std::atomic<bool> outFinished{false};
    std::thread inThread(ServeIn, in, &inFinished);
    std::thread outThread(ServeOut, out, &outFinished);
    const bool attached = GadgetAttach(g_face.gadget);
    if (attached)
        ServeControl(ep0);

    g_face.stop = 1;
    {
        std::lock_guard<std::mutex> lock(g_face.model);
        if (!g_face.unplugged)
            GadgetDetach(g_face.gadget);
    }
    g_face.inQueued.notify_all();
    // Endpoint reads and writes block in the kernel: a signal without SA_RESTART ends them.
    while (!inFinished || !outFinished) {
        pthread_kill(inThread.native_handle(), SIGUSR1);
        pthread_kill(outThread.native_handle(), SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    inThread.join();
    outThread.join();

    if (!flashFile.empty()) {
        const std::vector<uint8_t>& flash = g_face.unit.board.state.flash;
        std::ofstream(flashFile, std::ios::binary)
            .write(reinterpret_cast<const char*>(flash.data()), static_cast<std::streamsize>(flash.size()));
    }
    if (!logFile.empty())
        WriteFaceLog(logFile);
    close(in);
    close(out);
    close(ep0);
    GadgetRemove(g_face.gadget);
    return attached ? 0 : 1;
}
