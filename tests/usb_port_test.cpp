// The USB port of a hidraw node, walked up a made-up sysfs laid out as the kernel lays it out: the
// class link to the node, the node's device link, and the device folders from the PCI root down.
#include "hidsmbus/usb_port_linux.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Puts hidraw node `node` under the device folder `device` (relative to the tree's devices/), with
// the links sysfs has: class/hidraw/<node> to the node's folder, and its `device` to the HID device.
void AddNode(const fs::path& sysfs, const std::string& device, const std::string& node)
{
    const fs::path hidDevice = sysfs / "devices" / device;
    const fs::path nodeFolder = hidDevice / "hidraw" / node;
    fs::create_directories(nodeFolder);
    fs::create_directory_symlink(fs::path("../../..") / hidDevice.filename(), nodeFolder / "device");
    fs::create_directories(sysfs / "class" / "hidraw");
    fs::create_directory_symlink(fs::relative(nodeFolder, sysfs / "class" / "hidraw"),
                                 sysfs / "class" / "hidraw" / node);
}

TEST(UsbPort, TheNearestUsbDeviceAboveTheNodeNamesThePort)
{
    ScratchFolder folder;
    const fs::path sysfs = fs::path(folder.Path()) / "sys";
    AddNode(sysfs, "pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/0003:10C4:EA90.0001", "hidraw0");
    AddNode(sysfs, "pci0000:00/0000:00:14.0/usb1/1-1/1-1.2/1-1.2:1.0/0003:10C4:EA90.0002", "hidraw1");
    AddNode(sysfs, "pci0000:00/0000:00:14.0/usb3/3-2/3-2.4/3-2.4.1/3-2.4.1:1.0/0003:10C4:EA90.0003", "hidraw2");
    AddNode(sysfs, "platform/dummy_hcd.1/usb2/2-1/2-1:1.0/0003:10C4:EA90.0004", "hidraw3");
    // No USB device above: a HID device made by a program (uhid), and one on I2C.
    AddNode(sysfs, "virtual/misc/uhid/0003:10C4:EA90.0005", "hidraw4");
    AddNode(sysfs, "pci0000:00/0000:00:15.0/i2c_designware.0/i2c-10/i2c-ELAN0001:00/0018:04F3:3195.0006", "hidraw5");

    const struct {
        const char* node;
        const char* port;
    } cases[] = {
        {"/dev/hidraw0", "1-1"}, {"/dev/hidraw1", "1-1.2"}, {"/dev/hidraw2", "3-2.4.1"}, {"/dev/hidraw3", "2-1"},
        {"/dev/hidraw4", ""},    {"/dev/hidraw5", ""},      {"/dev/hidraw9", ""},  // no such node
        {"/dev/ttyUSB0", ""},                                                      // no hidraw node
    };
    for (const auto& c : cases)
        EXPECT_EQ(UsbPortOfHidrawNode(sysfs, c.node), c.port) << c.node;
}

}  // namespace
