#include "emulator/usb_face/usb_gadget.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string kGadgets = "/sys/kernel/config/usb_gadget/";

std::string Root(const GadgetSettings& gadget)
{
    return kGadgets + gadget.name;
}

std::string MountPoint(const GadgetSettings& gadget)
{
    return "/tmp/functionfs-" + gadget.name;
}

bool Put(const std::string& path, const std::string& value)
{
    std::ofstream file(path);
    file << value;
    file.flush();
    if (!file)
        std::fprintf(stderr, "usb bridge: cannot write %s\n", path.c_str());
    return static_cast<bool>(file);
}

std::string Hex(uint16_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", value);
    return text;
}

bool MakeFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST)
        return true;
    std::fprintf(stderr, "usb bridge: cannot make %s\n", path.c_str());
    return false;
}

}  // namespace

bool GadgetCreate(const GadgetSettings& gadget, std::string* functionFsDir)
{
    const std::string root = Root(gadget);
    const std::string function = root + "/functions/ffs." + gadget.name;
    const bool made = MakeFolder(root) && Put(root + "/idVendor", Hex(gadget.vendorId)) &&
                      Put(root + "/idProduct", Hex(gadget.productId)) && Put(root + "/bcdDevice", "0x0000") &&
                      Put(root + "/bcdUSB", "0x0110") && MakeFolder(root + "/strings/0x409") &&
                      Put(root + "/strings/0x409/manufacturer", gadget.manufacturer) &&
                      Put(root + "/strings/0x409/product", gadget.product) &&
                      (gadget.serial.empty() || Put(root + "/strings/0x409/serialnumber", gadget.serial)) &&
                      MakeFolder(root + "/configs/c.1") && Put(root + "/configs/c.1/MaxPower", "100") &&
                      Put(root + "/configs/c.1/bmAttributes", "0x80") && MakeFolder(function);
    if (!made)
        return false;
    const std::string link = root + "/configs/c.1/ffs." + gadget.name;
    if (symlink(function.c_str(), link.c_str()) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "usb bridge: cannot link %s\n", link.c_str());
        return false;
    }
    *functionFsDir = MountPoint(gadget);
    if (!MakeFolder(*functionFsDir))
        return false;
    if (mount(gadget.name.c_str(), functionFsDir->c_str(), "functionfs", 0, nullptr) != 0) {
        std::perror("usb bridge: mount functionfs");
        return false;
    }
    return true;
}

bool GadgetAttach(const GadgetSettings& gadget)
{
    return Put(Root(gadget) + "/UDC", gadget.udc);
}

void GadgetDetach(const GadgetSettings& gadget)
{
    std::ofstream(Root(gadget) + "/UDC") << "\n";
}

void GadgetRemove(const GadgetSettings& gadget)
{
    const std::string root = Root(gadget);
    unlink((root + "/configs/c.1/ffs." + gadget.name).c_str());
    umount(MountPoint(gadget).c_str());
    rmdir(MountPoint(gadget).c_str());
    for (const std::string& folder :
         {root + "/configs/c.1", root + "/functions/ffs." + gadget.name, root + "/strings/0x409", root})
        rmdir(folder.c_str());
}
