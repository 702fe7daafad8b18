// A unit is a value: one listing per run, each bridge opened by the path that listing gave, each
// with the slot it hangs on.
#include "app/updater.h"
#include "bridge/bridge.h"
#include "clock/virtual_clock.h"
#include "hidsmbus/location_paths.h"
#include "info/info_run.h"
#include "tests/test_support.h"
#include "update/device_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_view_literals;

EmulatedUnitConfig RunningUnit(uint8_t minor, uint8_t latch)
{
    EmulatedUnitConfig config;
    config.versionMinor = minor;
    config.latch = latch;
    return config;
}

// Every program lists the bridges once per run, however many are attached and whichever it takes:
// counted where the platform is asked (hidapi's enumeration).
TEST(OneListing, EachRunListsTheBridgesOnce)
{
    ScratchFolder folder;
    folder.Write("DATA.bin", MakeImage(600));
    EmulatedUnitConfig serialLessFirst;
    serialLessFirst.firstBridgeWithoutSerial = true;
    const struct {
        const char* name;
        std::vector<EmulatedUnitConfig> units;  // one each; empty: the single unit below
        EmulatedUnitConfig single;
    } benches[] = {
        {"one bridge", {{}}, {}},
        {"three bridges", {RunningUnit(1, 0), RunningUnit(2, 0), RunningUnit(3, 0)}, {}},
        {"a serial-less bridge ahead of the unit", {}, serialLessFirst},
    };
    const auto setUp = [](const auto& bench) {
        VirtualClockReset();
        if (bench.units.empty())
            EmulatedUnitReset(bench.single);
        else
            EmulatedUnitsReset(bench.units);
    };
    for (const auto& bench : benches) {
        setUp(bench);
        const ToolRun update = Capture(RunUpdater);
        EXPECT_EQ(update.status, 0) << bench.name << "\n" << update.err;
        EXPECT_EQ(EmulatedListings(), 1) << "vornic-update, " << bench.name;

        setUp(bench);
        const ToolRun info = Capture([] { return RunInfo({"--json"}); });
        EXPECT_EQ(EmulatedListings(), 1) << "vornic-info, " << bench.name;
    }
}

// The bridge opened is the one listed: a bridge that went between the listing and the open is not
// replaced by whichever now stands at its place in the list.
TEST(OneListing, ABridgeIsOpenedByItsPathNotByItsPlace)
{
    EmulatedUnitsReset({RunningUnit(1, 0), RunningUnit(2, 0)});
    std::vector<BridgeListing> listed = ListBridges();
    ASSERT_EQ(listed.size(), 2u);
    Bridge second;
    ASSERT_EQ(second.Open(listed[1]), 0);
    uint8_t major = 0, minor = 0;
    ASSERT_EQ(ReadVersion(second, &major, &minor), Cause::None);
    EXPECT_EQ(minor, 2) << "the second unit's board";

    BridgeListing gone = listed[1];
    gone.path += "-unplugged";
    Bridge none;
    EXPECT_EQ(none.Open(gone), -1);
    EXPECT_FALSE(none.IsOpen());
}

TEST(Slot, TheEmulatedBridgesEachHangOnAPortOfTheirOwn)
{
    EmulatedUnitsReset({{}, {}, {}});
    const std::vector<BridgeListing> listed = ListBridges();
    ASSERT_EQ(listed.size(), 3u);
    const char* const ports[] = {"1-1", "2-1", "3-1"};
    for (size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i].slot, ports[i]);
        EXPECT_FALSE(listed[i].slotIsPath);
        EXPECT_EQ(listed[i].path, EmulatedBridgePath(static_cast<int>(i)));
    }
}

TEST(Slot, WindowsTakesTheFirstLocationPath)
{
    const struct {
        const char* name;
        std::u16string_view value;  // the property's value as Windows hands it over: NULs included
        std::string slot;
    } cases[] = {
        {"a port of the root hub", u"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)\0\0"sv,
         "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)"},
        {"behind a hub, with the ACPI path after it",
         u"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(3)#USB(1)\0ACPI(_SB_)#ACPI(PCI0)#ACPI(XHC_)\0\0"sv,
         "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(3)#USB(1)"},
        {"an empty string first", u"\0USB(4)\0\0"sv, "USB(4)"},
        {"nothing", u"\0\0"sv, ""},
        {"not ended", u"USB(5)"sv, "USB(5)"},
        {"beyond ASCII", u"USB(\u00e9)\0\0"sv, "USB(?)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FirstLocationPath(c.value.data(), c.value.size()), c.slot) << c.name;
}

}  // namespace
