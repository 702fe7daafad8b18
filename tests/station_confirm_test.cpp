// Each updated unit confirmed by the version it reports after its power cycle, and the station that
// keeps going: units taken as they are plugged in, the same unit never twice, the lines in place.
#include "clock/virtual_clock.h"
#include "station/attempt/power_cycle_watch.h"
#include "station/choice/arrivals.h"
#include "station/choice/station_options.h"
#include "station/display/live_lines.h"
#include "station/record/log_record.h"
#include "tests/station_bench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

BridgeListing Bridge(const std::string& slot, const std::string& path, const std::string& serial)
{
    BridgeListing bridge;
    bridge.slot = slot;
    bridge.path = path;
    bridge.hasSerial = !serial.empty();
    bridge.serial = serial;
    return bridge;
}

// The log's rows for the unit in `slot`, in the order they were written.
std::vector<std::string> RowsOf(const Bench& bench, const std::string& slot, const std::string& serial)
{
    std::vector<std::string> rows;
    for (const std::string& line : bench.LogLines()) {
        if (line.find("," + slot + "," + serial + ",") != std::string::npos)
            rows.push_back(line);
    }
    return rows;
}

// Whether `holds` comes true within `within` (real time), looked at every 10 ms.
template <typename Condition> bool ComesTrue(Condition holds, std::chrono::milliseconds within)
{
    const auto until = std::chrono::steady_clock::now() + within;
    while (!holds() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    return holds();
}

// Whether the log holds `count` records within 20 s.
bool Records(const Bench& bench, size_t count)
{
    return ComesTrue([&bench, count] { return bench.LogLines().size() == count + 1; }, 20s);
}

// Whether the station has listed the units twice more (it looks twice a second): it has seen what
// the bench holds now.
bool StationLooked()
{
    const int before = EmulatedListings();
    return ComesTrue([before] { return EmulatedListings() >= before + 2; }, 5s);
}

// The technician unplugs the unit at `port`, lets the station see the port empty, and plugs the same
// unit back in (or, given `other`, another unit in its place).
void Replug(int port, const EmulatedUnitConfig* other = nullptr)
{
    EmulatedSlotDetach(port);
    EXPECT_TRUE(StationLooked());
    if (other != nullptr)
        EmulatedSlotAttach(port, *other);
    else
        EmulatedSlotReattach(port);
}

TEST(StationConfirmation, TheSlotTellsWhetherTheUnitCameBack)
{
    const BridgeListing updated = Bridge("1-1", "/dev/hidraw3", "A");
    const struct {
        const char* name;
        bool serialTrusted;
        std::vector<BridgeListing> now;
        bool wentAway;
        SlotNow slot;
    } cases[] = {
        {"still there, not cycled", true, {updated}, false, SlotNow::Unchanged},
        {"gone", true, {Bridge("2-1", "/dev/hidraw4", "B")}, false, SlotNow::Empty},
        {"back under another node", true, {Bridge("1-1", "/dev/hidraw5", "A")}, false, SlotNow::SameUnit},
        {"back under the same node, after it went", true, {updated}, true, SlotNow::SameUnit},
        {"another serial came", true, {Bridge("1-1", "/dev/hidraw5", "B")}, false, SlotNow::OtherUnit},
        {"one without a serial came", true, {Bridge("1-1", "/dev/hidraw5", "")}, false, SlotNow::OtherUnit},
        {"a serial that told nothing apart", false, {Bridge("1-1", "/dev/hidraw5", "B")}, false, SlotNow::SameUnit},
    };
    for (const auto& c : cases) {
        BridgeListing found;
        EXPECT_EQ(WatchSlot({updated, c.serialTrusted}, c.now, c.wentAway, &found), c.slot) << c.name;
    }
    const std::vector<BridgeListing> batch = {updated, Bridge("2-1", "/dev/hidraw4", "A"),
                                              Bridge("3-1", "/dev/hidraw6", "C"), Bridge("4-1", "/dev/hidraw7", "")};
    EXPECT_FALSE(SerialTellsApart(batch[0], batch)) << "a shared serial";
    EXPECT_TRUE(SerialTellsApart(batch[2], batch));
    EXPECT_FALSE(SerialTellsApart(batch[3], batch)) << "no serial";
}

// Eight units, each as a technician's bench may send it back; one run, every way at once. The seventh
// already ran the image's version and is written again (--reinstall): its version proves nothing. The
// eighth comes back under its serial on a node that never opens to us.
TEST(StationConfirmation, EveryWayAUnitComesBack)
{
    Bench bench;
    VirtualClockReset();
    EmulatedUnitConfig oldFirmware = Unit();
    oldFirmware.keepsOldFirmware = true;
    EmulatedUnitConfig neverCycled = Unit();
    neverCycled.powerCycleAfterExitMs = 0;
    EmulatedUnitConfig swapped = neverCycled;
    EmulatedUnitConfig bootloaderOnce = Unit();
    bootloaderOnce.comesBackInBootloader = 1;
    EmulatedUnitConfig bootloaderTwice = Unit();
    bootloaderTwice.comesBackInBootloader = 2;
    EmulatedUnitsReset(
        {Unit(), oldFirmware, neverCycled, swapped, bootloaderOnce, bootloaderTwice, Unit(kImageMinor), neverCycled});
    EmulatedUnitConfig another = Unit();
    another.serial = "OTHER";
    EmulatedSlotAfterExit(3, 1000, SlotChange::Swap, another);
    EmulatedUnitConfig closedNode = Unit();
    closedNode.serial = EmulatedSerial(7);
    closedNode.openRefused = true;
    closedNode.accessDenied = true;
    EmulatedSlotAfterExit(7, 1000, SlotChange::Swap, closedNode);

    const ToolRun run = RunStationWith({"--all", "--confirm-window", "30", "--reinstall"});
    EXPECT_EQ(run.status, kStationSomeFailed) << run.out << run.err;
    const struct {
        int unit;
        std::vector<const char*> records;  // each attempt's result, confirmation, after_power_cycle
        int exits;
        const char* line;
    } cases[] = {
        {0, {",updated,confirmed,1.5,"}, 1, ": confirmed: after its power cycle it runs FW version 1.5.\n"},
        {1,
         {",updated,other-version,1.4,"},
         1,
         ": Not confirmed: after its power cycle it runs FW version 1.4, not the image's 1.5.\n"},
        {2, {",updated,not-back,,"}, 1, ": Not confirmed: it did not come back within 30 s.\n"},
        {3, {",updated,removed,,"}, 1, ": Not confirmed: another unit came into its slot before it came back.\n"},
        {4,
         {",updated,bootloader,bootloader,", ",updated,confirmed,1.5,"},
         2,
         ": Not confirmed: it came back waiting in its bootloader; the update did not take. Updating it again.\n"},
        {5,
         {",updated,bootloader,bootloader,", ",updated,bootloader,bootloader,"},
         2,
         ": Not confirmed: it came back waiting in its bootloader; the update did not take.\n"},
        {6,
         {",updated,same-version,1.5,"},
         1,
         ": written again: after its power cycle it runs FW version 1.5, as before, so its version cannot confirm "
         "the write.\n"},
        {7,
         {",updated,unreadable,,"},
         1,
         ": Not confirmed: it came back, but its version could not be read within 30 s.\n"},
    };
    for (const auto& c : cases) {
        const std::string name = "slot " + EmulatedSlot(c.unit) + ", serial " + EmulatedSerial(c.unit);
        EXPECT_NE(run.out.find(name + c.line), std::string::npos) << c.unit << "\n" << run.out;
        const std::vector<std::string> rows = RowsOf(bench, EmulatedSlot(c.unit), EmulatedSerial(c.unit));
        ASSERT_EQ(rows.size(), c.records.size()) << c.unit;
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_NE(rows[i].find(c.records[i]), std::string::npos) << c.unit << ": " << rows[i];
        if (c.unit != 3 && c.unit != 7) {  // a unit swapped in has seen nothing
            EXPECT_EQ(EmulatedBoardOf(c.unit).exitBootloaderCount, c.exits) << c.unit;
        }
    }
    EXPECT_NE(run.out.find("8 updated, 0 up to date, 0 newer, 0 failed, 0 abandoned, 0 not started, 0 in use; 2 "
                           "confirmed, 5 not confirmed, 1 written again on the same version\n"),
              std::string::npos)
        << run.out;
}

// A unit back on the bus just before its window ends, its node not yet open to us, is given the time
// any bridge just plugged in gets.
TEST(StationConfirmation, AUnitBackAtTheWindowsEndIsGivenANewNodesTime)
{
    Bench bench;
    VirtualClockReset();
    EmulatedUnitConfig backAtTheEnd = Unit();
    backAtTheEnd.powerCycleAfterExitMs = 30000 - static_cast<int>(kPowerCycleOffUs / 1000) - 500;
    EmulatedUnitsReset({backAtTheEnd});
    const ToolRun run = RunStationWith({"--all", "--confirm-window", "30"});
    EXPECT_EQ(run.status, kStationAllDone) << run.out;
    ASSERT_EQ(bench.LogLines().size(), 2u);
    EXPECT_NE(bench.LogLines()[1].find(",updated,confirmed,1.5,"), std::string::npos) << bench.LogLines()[1];
}

TEST(StationConfirmation, TurnedOffAnUpdateEndsAtTheInstruction)
{
    Bench bench;
    EmulatedUnitConfig neverCycled = Unit();
    neverCycled.powerCycleAfterExitMs = 0;
    EmulatedUnitsReset({neverCycled});
    const ToolRun run = RunStationWith({"--all", "--no-confirm"});
    EXPECT_EQ(run.status, kStationAllDone) << run.out << run.err;
    EXPECT_NE(run.out.find(": updated to FW version 1.5. Remove the USB cable and then unplug/replug power cable to "
                           "reboot the system.\n"),
              std::string::npos)
        << run.out;
    ASSERT_EQ(bench.LogLines().size(), 2u);
    EXPECT_NE(bench.LogLines()[1].find(",updated,off,,\"\","), std::string::npos) << bench.LogLines()[1];
}

// A log begun before records carried their confirmation would get rows that do not line up under its
// header: it is refused, and left as it is.
TEST(StationConfirmation, AnEarlierLogIsRefusedAndLeftAsItIs)
{
    Bench bench;
    const std::string earlier = EarlierCsvHeader() +
                                "2026-01-01T00:00:00Z,bench,1.0.0,1-1,A,1,1.4,1.5,DATA.bin,ab,"
                                "updated,\"\",1000\r\n";
    bench.folder.Write("vornic-station-log.csv", std::vector<uint8_t>(earlier.begin(), earlier.end()));
    EmulatedUnitsReset({Unit()});
    const ToolRun run = RunStationWith({"--all"});
    EXPECT_EQ(run.status, kStationUsageError);
    EXPECT_NE(run.err.find("was written by an earlier vornic-station, without the columns of the confirmation"),
              std::string::npos)
        << run.err;
    std::string text;
    ReadWholeFile(bench.LogPath(), &text);
    EXPECT_EQ(text, earlier);
    EXPECT_EQ(BusWritesOf(0), 0u);
}

TEST(StationKeepGoing, ANewBridgeIsOneInASlotThatWasEmptyOrHeldAnother)
{
    Arrivals arrivals;
    const BridgeListing a = Bridge("1-1", "/dev/hidraw0", "A");
    const BridgeListing b = Bridge("2-1", "/dev/hidraw1", "B");
    EXPECT_EQ(arrivals.Look({a, b}).size(), 2u) << "those there at the start";
    EXPECT_TRUE(arrivals.Look({a, b}).empty());
    EXPECT_TRUE(arrivals.Look({b}).empty()) << "unplugged";
    EXPECT_EQ(arrivals.Look({a, b}).size(), 1u) << "plugged back under the same node: new all the same";
    arrivals.Hold("1-1");
    EXPECT_TRUE(arrivals.Look({b}).empty());
    EXPECT_TRUE(arrivals.Look({Bridge("1-1", "/dev/hidraw5", "A"), b}).empty()) << "its power cycle is its thread's";
    arrivals.Release("1-1", "/dev/hidraw5");
    EXPECT_TRUE(arrivals.Look({Bridge("1-1", "/dev/hidraw5", "A"), b}).empty()) << "the unit it ended with";
    arrivals.Hold("1-1");
    arrivals.Release("1-1", "");
    EXPECT_EQ(arrivals.Look({Bridge("1-1", "/dev/hidraw5", "C"), b}).size(), 1u) << "what came instead of it";
}

// A line that keeps going: the units there at the start, one plugged in later, the first one
// unplugged and plugged back after it was confirmed (read, and left alone), and one that is up to date.
TEST(StationKeepGoing, TakesUnitsAsTheyComeAndTheSameUnitNeverTwice)
{
    Bench bench;
    VirtualClockReset();
    EmulatedUnitsReset({Unit()});
    std::thread technician([&bench] {
        EXPECT_TRUE(Records(bench, 1));
        EmulatedSlotAttach(1, Unit());
        EXPECT_TRUE(Records(bench, 2));
        Replug(0);
        EXPECT_TRUE(Records(bench, 3));
        EmulatedSlotAttach(2, Unit(kImageMinor));
        EXPECT_TRUE(Records(bench, 4));
        PressCtrlC();
    });
    const ToolRun run = RunStationWith({"--keep-going", "--yes", "--log-format", "csv"});
    technician.join();
    EXPECT_EQ(run.status, kStationAllDone) << run.out << run.err;
    EXPECT_NE(run.out.find("slot 2-1, serial " + EmulatedSerial(1) + ": plugged in.\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("slot 1-1, serial " + EmulatedSerial(0) +
                           ": updated earlier in this run, and runs FW version 1.5: left alone (--again writes it).\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Confirmed 2, failed 0, skipped 2.\n"), std::string::npos) << run.out;
    EXPECT_EQ(EmulatedBoardOf(0).exitBootloaderCount, 1);
    EXPECT_EQ(EmulatedBoardOf(1).exitBootloaderCount, 1);
    EXPECT_EQ(FlashOf(1, kImageSize), PaddedToBlocks(bench.image1));
    EXPECT_EQ(BusWritesOf(2), 0u);
    EXPECT_NE(bench.LogLines().back().find(",up-to-date,,,"), std::string::npos) << bench.LogLines().back();
}

// --again writes a unit updated earlier in the run when it comes again, also on the image's version
// (then its version cannot confirm the write).
TEST(StationKeepGoing, AgainWritesAUnitUpdatedEarlier)
{
    Bench bench;
    VirtualClockReset();
    EmulatedUnitsReset({Unit()});
    std::thread technician([&bench] {
        EXPECT_TRUE(Records(bench, 1));
        Replug(0);
        EXPECT_TRUE(Records(bench, 2));
        PressCtrlC();
    });
    const ToolRun run = RunStationWith({"--keep-going", "--yes", "--again"});
    technician.join();
    EXPECT_EQ(run.status, kStationAllDone) << run.out << run.err;
    const std::vector<std::string> log = bench.LogLines();
    ASSERT_EQ(log.size(), 3u) << run.out;
    EXPECT_NE(log[1].find(",1.4,1.5,DATA.bin,"), std::string::npos) << log[1];
    EXPECT_NE(log[2].find(",1.5,1.5,DATA.bin,"), std::string::npos) << log[2];
    EXPECT_NE(log[2].find(",updated,same-version,1.5,"), std::string::npos) << log[2];
    EXPECT_EQ(EmulatedBoardOf(0).exitBootloaderCount, 2);
    EXPECT_NE(run.out.find("Confirmed 1, written again on the same version 1, failed 0, skipped 0.\n"),
              std::string::npos)
        << run.out;
}

// A station that keeps going, on a bench with a real bench's timing (a power cycle takes seconds, a
// node is listed before it may be opened): in each slot a unit is updated, then something comes into
// its slot, seen first by the station's look (the unit's attempt has ended: it was unplugged) or by
// the unit's own thread (it waits for the power cycle); with a serial of its own, the serial of the
// unit before it (a batch that shares one), or none; the same unit or another. Each plug-in is one
// attempt, and only a board that runs the image's version is left alone. All at once, a slot each.
TEST(StationKeepGoing, EachPlugInIsOneAttempt)
{
    enum class SeenBy { Station, UnitsThread };
    enum class Serial { OwnOne, Batch, None };
    const char* const confirmed = ",updated,confirmed,1.5,";
    const char* const upToDate = ",up-to-date,,,";
    const struct {
        SeenBy seenBy;
        Serial serial;
        bool sameUnit;
        std::vector<const char*> rows;
        int writesOfTheBoardThere;  // ExitBootloader, on the board in the slot at the end
        const char* lastLine;
    } cases[] = {
        {SeenBy::Station, Serial::OwnOne, true, {confirmed, upToDate}, 1, ": updated earlier in this run, and runs FW"},
        {SeenBy::Station, Serial::Batch, true, {confirmed, upToDate}, 1, ": updated earlier in this run, and runs FW"},
        {SeenBy::Station, Serial::None, true, {confirmed, upToDate}, 1, ": already runs FW version 1.5: nothing"},
        {SeenBy::Station, Serial::OwnOne, false, {confirmed, confirmed}, 1, ": confirmed: after its power cycle"},
        {SeenBy::Station, Serial::Batch, false, {confirmed, confirmed}, 1, ": confirmed: after its power cycle"},
        {SeenBy::Station, Serial::None, false, {confirmed, confirmed}, 1, ": confirmed: after its power cycle"},
        {SeenBy::UnitsThread, Serial::OwnOne, true, {confirmed}, 1, ": confirmed: after its power cycle"},
        {SeenBy::UnitsThread, Serial::Batch, true, {confirmed}, 1, ": confirmed: after its power cycle"},
        {SeenBy::UnitsThread, Serial::None, true, {confirmed}, 1, ": confirmed: after its power cycle"},
        // Another serial tells the newcomer apart: the first is recorded removed, the newcomer taken.
        {SeenBy::UnitsThread,
         Serial::OwnOne,
         false,
         {",updated,removed,,", confirmed},
         1,
         ": confirmed: after its power cycle"},
        // Nothing tells it apart from the unit that went: it is taken for that unit, not confirmed on
        // its version, and written once it is plugged in anew.
        {SeenBy::UnitsThread, Serial::Batch, false, {",updated,other-version,1.4,"}, 0, ": Not confirmed: after its"},
        {SeenBy::UnitsThread, Serial::None, false, {",updated,other-version,1.4,"}, 0, ": Not confirmed: after its"},
    };
    const auto nameOf = [](const auto& c) {
        return std::string(c.seenBy == SeenBy::Station ? "seen by the station" : "seen by its thread") +
               (c.serial == Serial::OwnOne  ? ", own serial"
                : c.serial == Serial::Batch ? ", batch"
                                            : ", none") +
               (c.sameUnit ? ", same unit" : ", another unit");
    };
    Bench bench;
    VirtualClockReset();
    std::vector<EmulatedUnitConfig> firsts;
    std::vector<EmulatedUnitConfig> others;
    for (size_t slot = 0; slot < std::size(cases); ++slot) {
        const auto& c = cases[slot];
        EmulatedUnitConfig first = Unit();
        EmulatedUnitConfig other = Unit();
        const std::string batch = "BATCH" + std::to_string(slot);
        first.serial = c.serial == Serial::Batch ? batch : "";
        other.serial = c.serial == Serial::Batch ? batch : "OTHER" + std::to_string(slot);
        first.withoutSerial = other.withoutSerial = c.serial == Serial::None;
        if (c.seenBy == SeenBy::UnitsThread && !c.sameUnit)
            first.powerCycleAfterExitMs = 0;
        firsts.push_back(first);
        others.push_back(other);
    }
    EmulatedUnitsReset(firsts);
    for (size_t slot = 0; slot < std::size(cases); ++slot) {
        if (cases[slot].seenBy == SeenBy::UnitsThread && !cases[slot].sameUnit)
            EmulatedSlotAfterExit(static_cast<int>(slot), 1000, SlotChange::Swap, others[slot]);
    }
    const auto rowsOf = [&bench](size_t slot) {
        std::vector<std::string> rows;
        for (const std::string& line : bench.LogLines()) {
            if (line.find("," + EmulatedSlot(static_cast<int>(slot)) + ",") != std::string::npos)
                rows.push_back(line);
        }
        return rows;
    };
    // The technician unplugs each unit the station is to see come again once it is recorded, lets the
    // station see the slot empty, and plugs it (or another) in.
    std::vector<std::thread> technician;
    for (size_t slot = 0; slot < std::size(cases); ++slot) {
        if (cases[slot].seenBy != SeenBy::Station)
            continue;
        technician.emplace_back([&, slot] {
            const int port = static_cast<int>(slot);
            EXPECT_TRUE(ComesTrue([&] { return rowsOf(slot).size() == 1; }, 20s)) << nameOf(cases[slot]);
            Replug(port, cases[slot].sameUnit ? nullptr : &others[slot]);
        });
    }
    technician.emplace_back([&] {
        EXPECT_TRUE(ComesTrue(
            [&] {
                for (size_t slot = 0; slot < std::size(cases); ++slot) {
                    if (rowsOf(slot).size() < cases[slot].rows.size())
                        return false;
                }
                return true;
            },
            30s));
        StationLooked();  // nothing more comes of what it sees
        PressCtrlC();
    });
    const ToolRun run = RunStationWith({"--keep-going", "--yes"});
    for (std::thread& hands : technician)
        hands.join();
    EXPECT_EQ(run.status, kStationSomeFailed) << run.out;
    for (size_t slot = 0; slot < std::size(cases); ++slot) {
        const auto& c = cases[slot];
        const std::vector<std::string> rows = rowsOf(slot);
        EXPECT_EQ(rows.size(), c.rows.size()) << nameOf(c) << "\n" << run.out;
        for (size_t i = 0; i < std::min(rows.size(), c.rows.size()); ++i)
            EXPECT_NE(rows[i].find(c.rows[i]), std::string::npos) << nameOf(c) << ": " << rows[i];
        EXPECT_EQ(EmulatedBoardOf(static_cast<int>(slot)).exitBootloaderCount, c.writesOfTheBoardThere) << nameOf(c);
        std::string last;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("slot " + EmulatedSlot(static_cast<int>(slot)) + ",", 0) == 0)
                last = line;
        }
        EXPECT_NE(last.find(c.lastLine), std::string::npos) << nameOf(c) << ": " << last;
    }
}

// A unit taken out while the station waits for its power cycle, and another put in its place: the
// first is recorded removed, the second is a new unit, updated and confirmed.
TEST(StationKeepGoing, AUnitSwappedInItsSlotIsANewUnit)
{
    Bench bench;
    VirtualClockReset();
    EmulatedUnitConfig first = Unit();
    first.powerCycleAfterExitMs = 0;
    EmulatedUnitsReset({first});
    EmulatedUnitConfig second = Unit();
    second.serial = "SECOND";
    EmulatedSlotAfterExit(0, 1000, SlotChange::Swap, second);
    std::thread technician([&bench] {
        EXPECT_TRUE(ComesTrue([&bench] { return bench.LogLines().size() == 3; }, 20s));
        PressCtrlC();
    });
    const ToolRun run = RunStationWith({"--keep-going", "--slot", "1-1"});
    technician.join();
    EXPECT_EQ(run.status, kStationSomeFailed) << run.out << run.err;
    const std::vector<std::string> log = bench.LogLines();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_NE(log[1].find(",1-1," + EmulatedSerial(0) + ",1,1.4,1.5,"), std::string::npos) << log[1];
    EXPECT_NE(log[1].find(",updated,removed,,"), std::string::npos) << log[1];
    EXPECT_NE(log[2].find(",1-1,SECOND,1,1.4,1.5,"), std::string::npos) << log[2];
    EXPECT_NE(log[2].find(",updated,confirmed,1.5,"), std::string::npos) << log[2];
    EXPECT_NE(run.out.find("Confirmed 1, failed 1, skipped 0.\n"), std::string::npos) << run.out;
}

TEST(StationLiveLines, OneRowPerUnitRewrittenInPlace)
{
    LiveLines live(30);
    EXPECT_EQ(live.SetRow(1, "slot 1-1: 10 %"), "\x1b[2Kslot 1-1: 10 %\n");
    EXPECT_EQ(live.SetRow(2, "slot 2-1: read"), "\x1b[1F\x1b[2Kslot 1-1: 10 %\n\x1b[2Kslot 2-1: read\n");
    EXPECT_EQ(live.SetRow(1, "slot 1-1: 20 %"), "\x1b[2F\x1b[2Kslot 1-1: 20 %\n\x1b[2Kslot 2-1: read\n");
    EXPECT_EQ(live.SetCounts("Confirmed 0"),
              "\x1b[2F\x1b[2Kslot 1-1: 20 %\n\x1b[2Kslot 2-1: read\n\x1b[2KConfirmed 0\n");
    EXPECT_EQ(live.Above("Stopping.\n"),
              "\x1b[3F\x1b[JStopping.\n\x1b[2Kslot 1-1: 20 %\n\x1b[2Kslot 2-1: read\n\x1b[2KConfirmed 0\n");
    // A row longer than the terminal is cut to a column short of its width, never inside a character.
    LiveLines narrow(20);
    EXPECT_EQ(narrow.SetRow(1, "slot 1-1: 0123456789abcdef"), "\x1b[2Kslot 1-1: 012345678\n");
    EXPECT_EQ(narrow.SetRow(1, "slot 1-1: 01234567\xC3\xA9xyz"), "\x1b[1F\x1b[2Kslot 1-1: 01234567\n");
}

}  // namespace
