#pragma once
// The USB port a hidraw node's device hangs on, found in sysfs. A file of its own so that the suite
// can walk a made-up tree with it.
#include <filesystem>
#include <string>

// The port's name, as the kernel names USB devices by where they hang: the bus, then the hub ports
// on the way ("1-1.2": bus 1, root hub port 1, then port 2 of the hub there). It stays the same for
// whatever device is plugged into that port, each time. Found by following the node's device link
// under `sysfs` (normally /sys) up to the first USB device; empty when the node is no hidraw node or
// no USB device is above it.
std::string UsbPortOfHidrawNode(const std::filesystem::path& sysfs, const std::string& nodePath);
