// The hidraw node as Linux shows it: its report descriptor in sysfs, its permissions on the node.
#include "hidsmbus/hid_node.h"
#include "hidsmbus/usb_port_linux.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <unistd.h>

bool HidNodeReportDescriptor(const std::string& path, std::vector<uint8_t>* descriptor)
{
    // /dev/hidrawN -> /sys/class/hidraw/hidrawN/device/report_descriptor. sysfs gives the file a
    // size of 4096 whatever it holds: read to its end.
    const size_t slash = path.rfind('/');
    const std::string node = slash == std::string::npos ? path : path.substr(slash + 1);
    if (node.rfind("hidraw", 0) != 0)
        return false;
    std::ifstream file("/sys/class/hidraw/" + node + "/device/report_descriptor", std::ios::binary);
    if (!file)
        return false;
    descriptor->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad() && !descriptor->empty();
}

bool HidNodeAccessDenied(const std::string& path)
{
    return access(path.c_str(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM);
}

std::string HidNodeUsbPort(const std::string& path)
{
    return UsbPortOfHidrawNode("/sys", path);
}
