// For scripts that plug an emulated bridge in and out (the test machine): waits until the platform's
// HID layer lists `count` bridges with the CP2112's IDs, so that a run starts on a settled device list.
//   vornic-wait-bridge COUNT SECONDS     exit 0 once listed, 1 on time-out
#include "hidsmbus/hid_transport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: vornic-wait-bridge COUNT SECONDS\n", stderr);
        return 2;
    }
    const size_t wanted = static_cast<size_t>(std::atoi(argv[1]));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[2]));
    size_t listed = 0;
    while ((listed = HidTransportList(0x10C4, 0x1A22).size()) != wanted) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "vornic-wait-bridge: %zu bridges listed, not %zu\n", listed, wanted);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return 0;
}
