#include "emulator/emulated_unit.h"

#include <cstdio>
#include <string>
#include <utility>

void EmulatedUnitStart(EmulatedUnit& unit, const EmulatedUnitConfig& config)
{
    unit = EmulatedUnit{};
    unit.chip.config = config;
    BoardReset(unit.board, config);
}

void EmulatedUnitPowerCycle(EmulatedUnit& unit)
{
    EmulatedUnitConfig config = unit.chip.config;
    config.pullCableAtWrite = 0;
    std::vector<HostReport> sent = std::move(unit.chip.hostReports);
    unit.chip = ChipModel{};
    unit.chip.config = config;
    unit.chip.hostReports = std::move(sent);
    BoardPowerCycle(unit.board);
}

std::string EmulatedSerial(int index)
{
    char serial[16];
    std::snprintf(serial, sizeof serial, "0000E1%02X", static_cast<unsigned>(index & 0xFF));
    return serial;
}

std::string EmulatedSlot(int index)
{
    return std::to_string(index + 1) + "-1";
}
