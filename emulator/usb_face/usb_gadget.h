#pragma once
// A USB device gadget made through configfs: the device's IDs and strings, one configuration with
// one FunctionFS function, and the UDC it is attached to (attaching it plugs it into the host).
#include <cstdint>
#include <string>

struct GadgetSettings {
    std::string name;  // of the configfs gadget and of its FunctionFS instance
    std::string udc;   // e.g. dummy_udc.0
    uint16_t vendorId = 0x10C4;
    uint16_t productId = 0x1A22;
    std::string manufacturer;
    std::string product;
    std::string serial;  // empty: the device has no serial number string
};

// Creates the gadget and mounts its FunctionFS; the folder holding ep0 goes to `functionFsDir`.
bool GadgetCreate(const GadgetSettings& gadget, std::string* functionFsDir);

// Plugs the device in (binds the gadget to its UDC) or pulls it out.
bool GadgetAttach(const GadgetSettings& gadget);
void GadgetDetach(const GadgetSettings& gadget);

// Unmounts FunctionFS and removes the gadget; the endpoint files must be closed by then.
void GadgetRemove(const GadgetSettings& gadget);
