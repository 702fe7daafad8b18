#include "emulator/emulated_unit.h"

#include <cstdio>
#include <string>

void EmulatedUnitStart(EmulatedUnit& unit, const EmulatedUnitConfig& config)
{
    ChipReset(unit.chip, config);
    BoardReset(unit.board, config);
}

void EmulatedUnitPowerCycle(EmulatedUnit& unit)
{
    ChipPowerCycle(unit.chip);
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
