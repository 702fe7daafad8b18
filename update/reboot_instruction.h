#pragma once
// What the technician does after a whole update, without its line end: the updater and the station
// both print it.
constexpr const char* kRebootInstruction =
    "Remove the USB cable and then unplug/replug power cable to reboot the system";
