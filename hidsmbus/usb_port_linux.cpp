/*
 * Finds the USB port name a hidraw node's device sits under by resolving the node's sysfs device
 * link and walking up the resolved path, folder by folder, to the first folder named like a USB
 * device. IsUsbPortName decides that by name alone, and the walk stops at the filesystem root or
 * at the canonical sysfs folder.
 */
#include "hidsmbus/usb_port_linux.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace {

// A USB device's own folder: "<bus>-<port>[.<port>]...". Its interfaces add ":<config>.<interface>",
// root hubs are "usb<bus>", and neither matches.
bool IsUsbPortName(const std::string& name)
{
    const size_t dash = name.find('-');
    if (dash == 0 || dash == std::string::npos || dash + 1 == name.size())
        return false;
    const auto digits = [](const std::string& text) {
        return !text.empty() && std::all_of(text.begin(), text.end(),
                                            [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
    };
    if (!digits(name.substr(0, dash)))
        return false;
    const std::string ports = name.substr(dash + 1);
    for (size_t begin = 0;;) {
        const size_t dot = ports.find('.', begin);
        // With no further dot, substr takes the rest of the string. For "1-1.2" the segments are
        // "1" and "2"; "1-1.2:1.0" fails on "2:1", and "1-1." fails on its empty last segment.
        if (!digits(ports.substr(begin, dot - begin)))
            return false;
        if (dot == std::string::npos)
            return true;
        begin = dot + 1;
    }
}

}  // namespace

std::string UsbPortOfHidrawNode(const std::filesystem::path& sysfs, const std::string& nodePath)
{
    const std::string node = std::filesystem::path(nodePath).filename().string();
    if (node.rfind("hidraw", 0) != 0)
        return "";
    std::error_code failed;
    const std::filesystem::path device =
        std::filesystem::canonical(sysfs / "class" / "hidraw" / node / "device", failed);
    if (failed)
        return "";
    const std::filesystem::path top = std::filesystem::canonical(sysfs, failed);
    if (failed)
        return "";
    for (std::filesystem::path at = device; at.has_relative_path() && at != top; at = at.parent_path()) {
        std::string name = at.filename().string();
        if (IsUsbPortName(name))
            return name;
    }
    return "";
}
