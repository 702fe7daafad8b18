#include "emulator/emulated_bench.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

BenchSlot PluggedIn(size_t index, const EmulatedUnitConfig& config)
{
    BenchSlot slot;
    slot.port = EmulatedSlot(static_cast<int>(index));
    slot.serial = config.serial.empty() ? EmulatedSerial(static_cast<int>(index)) : config.serial;
    if (config.withoutSerial)
        slot.serial.clear();
    slot.unit.emplace();
    EmulatedUnitStart(*slot.unit, config);
    slot.attached = true;
    slot.attachments = 1;
    return slot;
}

// VORNIC_EMU_<name>_<unit>, else VORNIC_EMU_<name>; null when neither is set.
const char* Setting(const std::string& name, int unit)
{
    const std::string own = "VORNIC_EMU_" + name + "_" + std::to_string(unit);
    const char* value = std::getenv(own.c_str());
    return value != nullptr ? value : std::getenv(("VORNIC_EMU_" + name).c_str());
}

}  // namespace

EmulatedBench BenchOfUnits(const std::vector<EmulatedUnitConfig>& units)
{
    EmulatedBench bench;
    for (const EmulatedUnitConfig& config : units)
        bench.slots.push_back(PluggedIn(bench.slots.size(), config));
    return bench;
}

EmulatedBench BenchOfConfig(const EmulatedUnitConfig& config)
{
    const int bridges = config.firstBridgeWithoutSerial ? std::max(config.bridges, 2) : config.bridges;
    EmulatedBench bench =
        BenchOfUnits(std::vector<EmulatedUnitConfig>(static_cast<size_t>(std::max(bridges, 0)), config));
    if (config.firstBridgeWithoutSerial)
        bench.slots[0].serial.clear();
    return bench;
}

bool BenchFromEnvironment(EmulatedBench* bench)
{
    const char* count = std::getenv("VORNIC_EMU_UNITS");
    if (count == nullptr) {
        EmulatedUnitConfig config;
        if (!EmulatedUnitConfigFromEnvironment(&config))
            return false;
        *bench = BenchOfConfig(config);
        return true;
    }
    char* end = nullptr;
    const long units = std::strtol(count, &end, 10);
    if (*count == '\0' || *end != '\0' || units < 1 || units > 64)
        return EmulatedUnitConfigComplaint("VORNIC_EMU_UNITS", count);
    std::vector<EmulatedUnitConfig> configs(static_cast<size_t>(units));
    for (int unit = 1; unit <= units; ++unit) {
        EmulatedUnitConfig& config = configs[static_cast<size_t>(unit - 1)];
        if (!EmulatedUnitConfigFromSettings(Setting("BOARD", unit), Setting("VERSION", unit), Setting("LATCH", unit),
                                            Setting("FAULTS", unit), &config))
            return false;
        if (const char* serial = std::getenv(("VORNIC_EMU_SERIAL_" + std::to_string(unit)).c_str()))
            config.serial = serial;
    }
    *bench = BenchOfUnits(configs);
    return true;
}

void BenchAttach(EmulatedBench& bench, size_t slot, const EmulatedUnitConfig& config, uint64_t nowUs)
{
    while (bench.slots.size() <= slot) {
        BenchSlot empty;
        empty.port = EmulatedSlot(static_cast<int>(bench.slots.size()));
        bench.slots.push_back(empty);
    }
    const int attachments = bench.slots[slot].attachments;
    bench.slots[slot] = PluggedIn(slot, config);
    bench.slots[slot].attachments = attachments + 1;
    bench.slots[slot].openableFromUs = nowUs + kNodeSetUpUs;
}

bool BenchReattach(EmulatedBench& bench, size_t slot, uint64_t nowUs)
{
    if (slot >= bench.slots.size() || !bench.slots[slot].unit || bench.slots[slot].attached)
        return false;
    BenchSlot& port = bench.slots[slot];
    port.attached = true;
    port.offUntilUs.reset();
    ++port.attachments;
    port.openableFromUs = nowUs + kNodeSetUpUs;
    return true;
}

bool BenchDetach(EmulatedBench& bench, size_t slot)
{
    if (slot >= bench.slots.size() || !bench.slots[slot].attached)
        return false;
    bench.slots[slot].attached = false;
    bench.slots[slot].offUntilUs.reset();
    return true;
}

bool BenchPowerCycle(EmulatedBench& bench, size_t slot, uint64_t nowUs)
{
    if (slot >= bench.slots.size() || !bench.slots[slot].unit)
        return false;
    BenchDetach(bench, slot);
    EmulatedUnitPowerCycle(*bench.slots[slot].unit);
    bench.slots[slot].offUntilUs = nowUs + kPowerCycleOffUs;
    return true;
}

SlotStep BenchDueStep(const BenchSlot& slot, uint64_t nowUs)
{
    if (slot.offUntilUs && *slot.offUntilUs <= nowUs)
        return SlotStep::ComesBack;
    if (slot.attached && slot.openableFromUs != 0 && slot.openableFromUs <= nowUs)
        return SlotStep::NodeSetUp;
    return SlotStep::None;
}

void BenchTakeStep(BenchSlot& slot, SlotStep step)
{
    switch (step) {
    case SlotStep::None:
        break;
    case SlotStep::ComesBack: {
        const uint64_t backUs = *slot.offUntilUs;
        slot.offUntilUs.reset();
        slot.attached = true;
        ++slot.attachments;
        slot.openableFromUs = backUs + kNodeSetUpUs;
        break;
    }
    case SlotStep::NodeSetUp:
        slot.openableFromUs = 0;
        break;
    }
}

bool BenchNodeOpenable(const BenchSlot& slot)
{
    return slot.attached && slot.openableFromUs == 0;
}

EmulatedUnit* BenchFirstWithSerial(EmulatedBench& bench)
{
    for (BenchSlot& slot : bench.slots) {
        if (slot.unit && !slot.serial.empty())
            return &*slot.unit;
    }
    return nullptr;
}
