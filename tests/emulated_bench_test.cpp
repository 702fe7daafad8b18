// The emulated bench: several units updated at once in one process, each on its own thread with
// its own time; units plugged, unplugged and switched off and on while programs run. These tests
// also run under ThreadSanitizer (scripts/test.sh threads).
#include "bridge/bridge.h"
#include "clock/virtual_clock.h"
#include "clock/wait.h"
#include "emulator/emulated_bench.h"
#include "emulator/hidapi_face/hidapi_emulated.h"
#include "update/device_commands.h"
#include "update/firmware_image.h"
#include "update/image_transfer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<uint8_t> Image(size_t size, uint8_t versionByte)
{
    std::vector<uint8_t> bytes(size);
    bytes[0] = versionByte;
    for (size_t i = 1; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + versionByte);
    return bytes;
}

class QuietTransfer : public TransferEvents {
public:
    void BlockSent(size_t, size_t) override {}
    void StepFailed(UpdateStep, Cause) override {}
};

EmulatedUnitConfig RunningWithLatch(uint8_t minor, uint8_t latch)
{
    EmulatedUnitConfig config;
    config.versionMinor = minor;
    config.latch = latch;
    return config;
}

// One unit's update as the updater makes it, through a Bridge of its own, on the calling thread's
// clock: the version read, EnterBootloader (for a board that waits in its bootloader, the probe
// instead), the blocks, ExitBootloader. The first cause that stops it, or Cause::None.
Cause UpdateUnit(const BridgeListing& listing, const std::vector<uint8_t>& bytes)
{
    VirtualClockReset();
    Bridge bridge;
    if (bridge.Open(listing) != 0 || bridge.Configure() != 0)
        return bridge.LastCause();
    uint8_t major = 0, minor = 0;
    if (ReadVersion(bridge, &major, &minor) == Cause::None) {
        if (const Cause entered = EnterBootloader(bridge); entered != Cause::None)
            return entered;
    } else if (const Cause probed = ProbeBootloader(bridge); probed != Cause::None) {
        return probed;
    }
    FirmwareImage image;
    image.bytes = bytes;
    QuietTransfer events;
    if (const Cause sent = TransferImage(bridge, image, events); sent != Cause::None)
        return sent;
    return ExitBootloader(bridge);
}

// What a board saw, without the times: every write and register read, in order.
struct SeenOnBus {
    bool isWrite;
    uint8_t address;
    std::vector<uint8_t> bytes;
    bool acknowledged;
    bool operator==(const SeenOnBus&) const = default;
};

std::vector<SeenOnBus> BusOf(int unit)
{
    std::vector<SeenOnBus> seen;
    for (const BusEvent& event : EmulatedBoardOf(unit).bus)
        seen.push_back({event.isWrite, event.address, event.bytes, event.acknowledged});
    return seen;
}

bool FlashHolds(int unit, const std::vector<uint8_t>& image)
{
    const std::vector<uint8_t>& flash = EmulatedBoardOf(unit).flash;
    std::vector<uint8_t> padded = image;
    padded.resize((image.size() + 511) / 512 * 512, 0xFF);
    return std::equal(padded.begin(), padded.end(), flash.begin());
}

// The bus of one unit updated alone with `image`, to hold the units of a bench run against.
std::vector<SeenOnBus> BusOfASingleRun(const EmulatedUnitConfig& config, const std::vector<uint8_t>& image)
{
    EmulatedUnitsReset({config});
    EXPECT_EQ(UpdateUnit(ListBridges().at(0), image), Cause::None);
    return BusOf(0);
}

// An environment variable set, or unset with null, on either system.
void SetVariable(const char* name, const char* value)
{
#ifdef _WIN32
    _putenv_s(name, value != nullptr ? value : "");
#else
    value != nullptr ? setenv(name, value, 1) : unsetenv(name);
#endif
}

EmulatedUnitConfig Running(uint8_t minor)
{
    EmulatedUnitConfig config;
    config.versionMinor = minor;
    return config;
}

// Two units at once, each through its own Bridge on its own thread (each thread with its own
// virtual time): each reads its own board's version and latch, many times over, and nothing of one
// reaches the other.
TEST(TwoUnits, EachOnItsOwnThreadReadsItsOwnBoard)
{
    EmulatedUnitsReset({Running(7), RunningWithLatch(9, 0x8F)});
    const std::vector<BridgeListing> listed = ListBridges();
    ASSERT_EQ(listed.size(), 2u);
    struct Seen {
        int opened = -1;
        int wrongVersions = 0;
        int wrongLatches = 0;
    } seen[2];
    constexpr int kReads = 1000;
    const uint8_t minors[2] = {7, 9};
    const int latches[2] = {0x00, 0x8F};
    const auto drive = [&](int unit) {
        Seen& mine = seen[unit];
        Bridge bridge;
        mine.opened = bridge.Open(listed[static_cast<size_t>(unit)]);
        if (mine.opened != 0 || bridge.Configure() != 0)
            return;
        for (int i = 0; i < kReads; ++i) {
            uint8_t major = 0, minor = 0;
            if (ReadVersion(bridge, &major, &minor) != Cause::None || major != 1 || minor != minors[unit])
                ++mine.wrongVersions;
            if (bridge.ReadVariantLatch() != latches[unit])
                ++mine.wrongLatches;
        }
    };
    std::thread first(drive, 0);
    std::thread second(drive, 1);
    first.join();
    second.join();
    for (int unit = 0; unit < 2; ++unit) {
        EXPECT_EQ(seen[unit].opened, 0) << unit;
        EXPECT_EQ(seen[unit].wrongVersions, 0) << unit;
        EXPECT_EQ(seen[unit].wrongLatches, 0) << unit;
        // Each board saw its own thread's reads, and nothing else.
        const std::vector<BusEvent>& bus = EmulatedBoardOf(unit).bus;
        EXPECT_EQ(bus.size(), size_t{kReads}) << unit;
        for (const BusEvent& event : bus)
            ASSERT_TRUE(!event.isWrite && event.address == ApplicationAddress) << unit;
    }
    EXPECT_FALSE(EmulatedBridgeIsOpen()) << "each Bridge closed its device when it went";
}

TEST(EmulatedBench, UnitsUpdatedAtOnceEachSeeWhatASingleRunSends)
{
    const std::vector<uint8_t> images[] = {Image(5000, 7), Image(1300, 9), Image(size_t{512} * 3, 2)};
    const EmulatedUnitConfig configs[] = {Running(4), Running(5), Running(6)};
    std::vector<std::vector<SeenOnBus>> alone;
    for (size_t unit = 0; unit < 3; ++unit)
        alone.push_back(BusOfASingleRun(configs[unit], images[unit]));

    EmulatedUnitsReset({configs[0], configs[1], configs[2]});
    const std::vector<BridgeListing> listed = ListBridges();
    ASSERT_EQ(listed.size(), 3u);
    Cause ended[3] = {};
    std::vector<std::thread> threads;
    for (size_t unit = 0; unit < 3; ++unit)
        threads.emplace_back([&, unit] { ended[unit] = UpdateUnit(listed[unit], images[unit]); });
    for (std::thread& thread : threads)
        thread.join();

    for (int unit = 0; unit < 3; ++unit) {
        const size_t i = static_cast<size_t>(unit);
        EXPECT_EQ(ended[i], Cause::None) << unit;
        EXPECT_TRUE(FlashHolds(unit, images[i])) << unit;
        EXPECT_EQ(EmulatedBoardOf(unit).exitBootloaderCount, 1) << unit;
        EXPECT_TRUE(BusOf(unit) == alone[i]) << "unit " << unit << " saw other traffic than when alone";
    }
    EXPECT_FALSE(EmulatedBridgeIsOpen());
}

// A unit unplugged in the middle of its update ends that update alone: the others finish whole.
// It is unplugged from its own board's bus hook, at its tenth block, wherever the others are.
TEST(EmulatedBench, AUnitUnpluggedMidUpdateEndsItsUpdateAlone)
{
    const std::vector<uint8_t> image = Image(size_t{512} * 20, 3);
    const std::vector<SeenOnBus> alone = BusOfASingleRun({}, image);

    EmulatedBench bench = BenchOfUnits({{}, {}, {}});
    bench.slots[1].unit->board.onWrite = [](const BusEvent& event) {
        if (event.isWrite && event.bytes.size() == 2 && event.bytes[0] == 0x01 && event.bytes[1] == 10)
            EmulatedSlotDetach(1);
    };
    EmulatedBenchReset(std::move(bench));
    const std::vector<BridgeListing> listed = ListBridges();
    ASSERT_EQ(listed.size(), 3u);
    Cause ended[3] = {};
    std::vector<std::thread> threads;
    for (size_t unit = 0; unit < 3; ++unit)
        threads.emplace_back([&, unit] { ended[unit] = UpdateUnit(listed[unit], image); });
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_NE(ended[1], Cause::None);
    EXPECT_EQ(EmulatedBoardOf(1).exitBootloaderCount, 0) << "an unplugged unit is sent nothing more";
    EXPECT_EQ(EmulatedBoardOf(1).mode, BoardMode::Bootloader);
    for (int unit : {0, 2}) {
        EXPECT_EQ(ended[static_cast<size_t>(unit)], Cause::None) << unit;
        EXPECT_TRUE(FlashHolds(unit, image)) << unit;
        EXPECT_TRUE(BusOf(unit) == alone) << unit;
    }
    EXPECT_EQ(ListBridges().size(), 2u) << "the unplugged unit is no longer listed";
}

// After a power cycle the board runs version 1.<first byte of its flash> only if its last update
// closed a whole image with ExitBootloader; otherwise it comes back in its bootloader.
TEST(EmulatedBench, APowerCycleStartsWhatTheLastUpdateLeft)
{
    const std::vector<uint8_t> image = Image(size_t{512} * 8, 0x2A);
    EmulatedUnitConfig cutAtBlock5;
    cutAtBlock5.pullCableAtWrite = 1 + 5 * 33 + 1;  // EnterBootloader, 5 whole blocks, one block index
    EmulatedUnitConfig inBootloader;
    inBootloader.mode = BoardMode::Bootloader;
    const struct {
        const char* name;
        EmulatedUnitConfig config;
        bool update;
        BoardMode after;
        uint8_t minorAfter;
    } cases[] = {
        {"a whole update", Running(4), true, BoardMode::Running, 0x2A},
        {"an update cut off by the cable", cutAtBlock5, true, BoardMode::Bootloader, 0},
        {"no update", Running(4), false, BoardMode::Running, 4},
        {"waiting in its bootloader, not updated", inBootloader, false, BoardMode::Bootloader, 0},
        {"waiting in its bootloader, then updated", inBootloader, true, BoardMode::Running, 0x2A},
    };
    for (const auto& c : cases) {
        EmulatedUnitsReset({c.config});
        const BridgeListing listing = ListBridges().at(0);
        if (c.update)
            UpdateUnit(listing, image);
        Bridge before;  // (a pulled cable's device cannot be opened)
        const bool openedBefore = before.Open(listing) == 0;
        ASSERT_TRUE(EmulatedSlotPowerCycle(0)) << c.name;

        uint8_t major = 0, minor = 0;
        if (openedBefore) {
            EXPECT_NE(ReadVersion(before, &major, &minor), Cause::None) << c.name << ": the device opened before went";
        }
        EXPECT_TRUE(ListBridges().empty()) << c.name << ": a power cycle takes its time";
        WaitMs(kPowerCycleOffUs / 1000 + kNodeSetUpUs / 1000);
        Bridge after;
        ASSERT_EQ(after.Open(ListBridges().at(0)), 0) << c.name;
        ASSERT_EQ(after.Configure(), 0) << c.name;
        if (c.after == BoardMode::Running) {
            EXPECT_EQ(ReadVersion(after, &major, &minor), Cause::None) << c.name;
            EXPECT_EQ(major, 1) << c.name;
            EXPECT_EQ(minor, c.minorAfter) << c.name;
        } else {
            EXPECT_NE(ReadVersion(after, &major, &minor), Cause::None) << c.name;
            EXPECT_EQ(ProbeBootloader(after), Cause::None) << c.name << ": it waits in its bootloader";
        }
        EXPECT_EQ(EmulatedBoardOf(0).powerCycles, 1) << c.name;
    }
}

TEST(EmulatedBench, UnitsArePluggedAndUnpluggedWhileProgramsRun)
{
    EmulatedUnitsReset({Running(1)});
    EmulatedSlotAttach(2, Running(3));
    std::vector<BridgeListing> listed = ListBridges();
    ASSERT_EQ(listed.size(), 2u) << "port 2-1 stays empty";
    EXPECT_EQ(listed[0].slot, "1-1");
    EXPECT_EQ(listed[1].slot, "3-1");
    EXPECT_EQ(listed[1].serial, EmulatedSerial(2));
    Bridge early;
    EXPECT_EQ(early.Open(listed[1]), -1) << "a node is listed before its user may open it";
    EXPECT_EQ(early.LastCause(), Cause::NoPermission);
    WaitMs(kNodeSetUpUs / 1000);
    EXPECT_EQ(early.Open(listed[1]), 0);

    Bridge held;
    ASSERT_EQ(held.Open(listed[0]), 0);
    ASSERT_TRUE(EmulatedSlotDetach(0));
    EXPECT_FALSE(EmulatedSlotDetach(0)) << "nothing is plugged in there any more";
    EXPECT_EQ(ListBridges().size(), 1u);
    uint8_t major = 0, minor = 0;
    EXPECT_NE(ReadVersion(held, &major, &minor), Cause::None) << "its device has gone";
    ASSERT_TRUE(EmulatedSlotReattach(0));
    EXPECT_NE(ReadVersion(held, &major, &minor), Cause::None) << "a device opened before it went stays gone";
    WaitMs(kNodeSetUpUs / 1000);
    Bridge again;
    ASSERT_EQ(again.Open(ListBridges().at(0)), 0);
    EXPECT_EQ(ReadVersion(again, &major, &minor), Cause::None);
    EXPECT_EQ(minor, 1);
}

// VORNIC_EMU_UNITS=N describes N units; unit i takes VORNIC_EMU_<SETTING>_<i> over VORNIC_EMU_<SETTING>.
TEST(EmulatedBench, TheEnvironmentDescribesSeveralUnits)
{
    const char* const names[] = {"VORNIC_EMU_UNITS",   "VORNIC_EMU_VERSION",  "VORNIC_EMU_VERSION_2",
                                 "VORNIC_EMU_BOARD_3", "VORNIC_EMU_SERIAL_1", "VORNIC_EMU_SERIAL_3",
                                 "VORNIC_EMU_FAULTS_2"};
    const char* const values[] = {"3", "1.6", "1.9", "bootloader", "SAME", "SAME", "stretch-reads=3"};
    for (size_t i = 0; i < std::size(names); ++i)
        SetVariable(names[i], values[i]);
    EmulatedBench bench;
    const bool understood = BenchFromEnvironment(&bench);
    SetVariable("VORNIC_EMU_UNITS", "0");
    EmulatedBench none;
    const bool zeroRefused = !BenchFromEnvironment(&none);
    for (const char* name : names)
        SetVariable(name, nullptr);

    ASSERT_TRUE(understood);
    EXPECT_TRUE(zeroRefused);
    ASSERT_EQ(bench.slots.size(), 3u);
    EXPECT_EQ(bench.slots[0].unit->board.state.versionMinor, 6);
    EXPECT_EQ(bench.slots[1].unit->board.state.versionMinor, 9);
    EXPECT_EQ(bench.slots[1].unit->chip.config.readStretchMs, 3);
    EXPECT_EQ(bench.slots[2].unit->board.state.mode, BoardMode::Bootloader);
    EXPECT_EQ(bench.slots[0].serial, "SAME");
    EXPECT_EQ(bench.slots[1].serial, EmulatedSerial(1));
    EXPECT_EQ(bench.slots[2].serial, "SAME");
    EXPECT_EQ(bench.slots[2].port, "3-1");
}

}  // namespace
