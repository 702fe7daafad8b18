// vornic-station on the emulated bench: several units at once, each on its own thread with its own
// virtual time; the choice and its refusals; the images, versions and log; stopping once and twice.
#include "clock/virtual_clock.h"
#include "hidsmbus/bridge_lock.h"
#include "station/attempt/power_cycle_watch.h"
#include "station/attempt/unit_open.h"
#include "station/attempt/unit_update.h"
#include "station/attempt/version_rule.h"
#include "station/choice/station_options.h"
#include "station/choice/unit_choice.h"
#include "station/display/unit_lines.h"
#include "station/images/sha256.h"
#include "station/record/log_record.h"
#include "station/station_run.h"
#include "station/stop/stop_signals.h"
#include "station/stop/supervisor_input.h"
#include "tests/station_bench.h"
#include "tests/test_support.h"
#include "update/image_transfer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace {

bool SameTransaction(const BusEvent& a, const BusEvent& b)
{
    return a.isWrite == b.isWrite && a.address == b.address && a.bytes == b.bytes && a.acknowledged == b.acknowledged;
}

// The other program that holds a unit's bridge, for as long as the object lives or until Release.
struct OtherProgram {
    BridgeLock* lock = nullptr;
    explicit OtherProgram(int unit) { EXPECT_EQ(TakeBridgeLock(EmulatedBridgePath(unit), &lock), kBridgeLockTaken); }
    ~OtherProgram() { Release(); }
    void Release()
    {
        ReleaseBridgeLock(lock);
        lock = nullptr;
    }
};

TEST(StationChoice, SlotsSerialsAndAll)
{
    std::vector<BridgeListing> attached(3);
    const char* const slots[] = {"1-1", "2-1", "3-1"};
    const char* const serials[] = {"A", "SAME", "SAME"};
    for (size_t i = 0; i < attached.size(); ++i) {
        attached[i].slot = slots[i];
        attached[i].path = std::string("/dev/hidraw") + std::to_string(i);
        attached[i].hasSerial = true;
        attached[i].serial = serials[i];
    }
    const struct {
        const char* name;
        UnitChoiceRequest request;
        std::vector<size_t> chosen;
        const char* refusalHolds;  // null: not refused
    } cases[] = {
        {"all", {{}, {}, true}, {0, 1, 2}, nullptr},
        {"by slot, in listing order, each once", {{"3-1", "1-1", "3-1"}, {}, false}, {0, 2}, nullptr},
        {"by serial and slot, the same unit once", {{"1-1"}, {"A"}, false}, {0}, nullptr},
        {"a shared serial names both slots", {{}, {"SAME"}, false}, {}, "slots 2-1 and 3-1"},
        {"an unknown slot names those attached", {{"9-9"}, {}, false}, {}, "attached: 1-1 (serial A), 2-1"},
        {"an unknown serial names those attached", {{}, {"B"}, false}, {}, "attached: 1-1 (serial A)"},
    };
    for (const auto& c : cases) {
        const UnitChoice choice = ChooseUnits(attached, c.request);
        EXPECT_EQ(choice.refused, c.refusalHolds != nullptr) << c.name;
        if (c.refusalHolds != nullptr)
            EXPECT_NE(choice.reason.find(c.refusalHolds), std::string::npos) << c.name << ": " << choice.reason;
        else
            EXPECT_EQ(choice.indices, c.chosen) << c.name;
    }

    // Just before a unit enters its bootloader, its slot must still hold the bridge that was read.
    std::vector<BridgeListing> now = attached;
    EXPECT_TRUE(SlotStillHolds(attached[1], now));
    now[1].serial = "OTHER";  // another unit plugged into that port
    EXPECT_FALSE(SlotStillHolds(attached[1], now));
    now = attached;
    now[1].path = "/dev/hidraw9";  // the port's device renamed
    EXPECT_FALSE(SlotStillHolds(attached[1], now));
    EXPECT_FALSE(SlotStillHolds(attached[1], {attached[0], attached[2]}));  // unplugged
}

TEST(StationImages, Sha256OfKnownMessages)
{
    const std::string twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    EXPECT_EQ(Sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex({'a', 'b', 'c'}), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Sha256Hex(std::vector<uint8_t>(twoBlocks.begin(), twoBlocks.end())),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

// The image line says what a refused file is, as vornic-info does; other problems keep the
// updater's own line.
TEST(StationImages, TheImageLineSaysWhatARefusedFileIs)
{
    StationImage refused;
    refused.file = "DATA.bin";
    refused.result = ImageResult::NotFirmware;
    refused.image.notFirmwareKind = "a JPEG picture";
    EXPECT_EQ(ImageLine(refused), "DATA.bin (variant 1): a JPEG picture, not a firmware image\n");
    StationImage missing;
    missing.variant = 2;
    missing.file = "DATA1.bin";
    EXPECT_EQ(ImageLine(missing), "DATA1.bin (variant 2): ERROR: Update file not found.\n");
}

TEST(StationVersions, UpToDateAndNewerAreLeftUnlessAsked)
{
    const struct {
        uint8_t major, minor;
        VersionAllowances allowed;
        VersionDecision decision;
    } cases[] = {
        {1, 4, {}, VersionDecision::Update},
        {1, 5, {}, VersionDecision::UpToDate},
        {1, 5, {true, false}, VersionDecision::Update},
        {1, 6, {}, VersionDecision::Newer},
        {2, 0, {}, VersionDecision::Newer},
        {1, 6, {false, true}, VersionDecision::Update},
        {1, 6, {true, false}, VersionDecision::Newer},
        {0, 200, {}, VersionDecision::Update},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecideVersion(c.major, c.minor, kImageMinor, c.allowed), c.decision)
            << int{c.major} << "." << int{c.minor};
}

TEST(StationLog, CsvFieldsStayInTheirColumns)
{
    EXPECT_EQ(CsvField("1-1.2"), "1-1.2");
    EXPECT_EQ(CsvField("a,b"), "\"a,b\"");
    EXPECT_EQ(CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(CsvField("two\r\nlines"), "\"two\r\nlines\"");
    EXPECT_EQ(CsvField("=HYPERLINK(1)"), "'=HYPERLINK(1)") << "a serial read from a device never runs as a formula";
    EXPECT_EQ(CsvField("", true), "\"\"");

    UnitState unit;
    unit.slot = "1-1";
    unit.hasSerial = true;
    unit.serial = "S,1";
    unit.result = UnitResult::Failed;
    unit.stopLine = "ERROR: Could not ISP_Update.";
    unit.durationMs = 1234;
    const std::string csv = LogRecord(LogFormat::Csv, {"bench", "1.0.0"}, unit);
    EXPECT_EQ(csv, ",bench,1.0.0,1-1,\"S,1\",,,,,,failed,,,\"ERROR: Could not ISP_Update.\",1234\r\n");
    const nlohmann::json json = nlohmann::json::parse(LogRecord(LogFormat::JsonLines, {"bench", "1.0.0"}, unit));
    EXPECT_EQ(json["serial"], "S,1");
    EXPECT_EQ(json["stopLine"], "ERROR: Could not ISP_Update.");
    EXPECT_TRUE(json["variant"].is_null());
}

// At once, each unit sees exactly the requests of a single vornic-update run, in the same order,
// with pauses no shorter: a running board, one in its bootloader and one of the other variant. After
// its power cycle each is asked for its version once more, which confirms it.
TEST(StationAtOnce, EachBoardSeesASingleRunsTraffic)
{
    Bench bench;
    const std::vector<EmulatedUnitConfig> units = {Unit(4), Unit(4, 0x8F), Unit(4, 0x00, BoardMode::Bootloader)};
    std::vector<std::vector<BusEvent>> single;
    for (const EmulatedUnitConfig& config : units) {
        ASSERT_EQ(RunTool(config).status, 0);
        single.push_back(EmulatedBoard().bus);
    }

    VirtualClockReset();
    EmulatedUnitsReset(units);
    const ToolRun run = RunStationWith({"--all", "--station", "bench 7"});
    EXPECT_EQ(run.status, kStationAllDone) << run.out << run.err;
    for (int unit = 0; unit < 3; ++unit) {
        const std::vector<BusEvent>& bus = EmulatedBoardOf(unit).bus;
        ASSERT_EQ(bus.size(), single[static_cast<size_t>(unit)].size() + 1) << unit;
        const BusEvent& confirming = bus.back();
        EXPECT_TRUE(!confirming.isWrite && confirming.address == 0x78 && confirming.bytes == std::vector<uint8_t>{0x04})
            << unit;
        EXPECT_EQ(EmulatedBoardOf(unit).powerCycles, 1) << unit;
        for (size_t i = 0; i + 1 < bus.size(); ++i) {
            const BusEvent& mine = bus[i];
            const BusEvent& alone = single[static_cast<size_t>(unit)][i];
            ASSERT_TRUE(SameTransaction(mine, alone)) << "unit " << unit << ", transaction " << i;
            if (i > 0) {
                ASSERT_GE(mine.timeUs - bus[i - 1].timeUs,
                          alone.timeUs - single[static_cast<size_t>(unit)][i - 1].timeUs)
                    << "unit " << unit << ": the pause before transaction " << i;
            }
        }
        EXPECT_EQ(EmulatedBoardOf(unit).exitBootloaderCount, 1) << unit;
    }
    EXPECT_EQ(FlashOf(0, kImageSize), PaddedToBlocks(bench.image1));
    EXPECT_EQ(FlashOf(1, bench.image2.size()), PaddedToBlocks(bench.image2));
    EXPECT_EQ(FlashOf(2, kImageSize), PaddedToBlocks(bench.image1));

    // One line per change, the power-cycle instruction for each unit, the table and the counts.
    EXPECT_NE(run.out.find("slot 2-1, serial " + EmulatedSerial(1) +
                           ": variant 2, FW version 1.4; image DATA1.bin, "
                           "FW version 1.5.\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("slot 3-1, serial " + EmulatedSerial(2) + ": variant 1, waiting in its bootloader"),
              std::string::npos);
    EXPECT_NE(run.out.find("slot 1-1, serial " + EmulatedSerial(0) + ": 60 %\n"), std::string::npos);
    EXPECT_NE(run.out.find("slot 1-1, serial " + EmulatedSerial(0) +
                           ": updated to FW version 1.5. Remove the USB cable and then unplug/replug power cable to "
                           "reboot the system. Waiting for it to come back to confirm its version.\n"),
              std::string::npos);
    EXPECT_NE(run.out.find("slot 1-1, serial " + EmulatedSerial(0) +
                           ": confirmed: after its power cycle it runs FW version 1.5.\n"),
              std::string::npos);
    EXPECT_NE(run.out.find("3 updated, 0 up to date, 0 newer, 0 failed, 0 abandoned, 0 not started, 0 in use; 3 "
                           "confirmed, 0 not confirmed\n"),
              std::string::npos);

    // A record for each, readable once the run is over, each at least as long as its pauses.
    const std::vector<std::string> log = bench.LogLines();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0],
              "\xEF\xBB\xBFtime_utc,station,program_version,slot,serial,variant,from,to,image_file,image_sha256,result,"
              "confirmation,after_power_cycle,stop_line,duration_ms\r");
    for (size_t i = 1; i < log.size(); ++i) {
        EXPECT_NE(log[i].find(",bench 7," VORNIC_VERSION ","), std::string::npos) << log[i];
        EXPECT_NE(log[i].find(",updated,confirmed,1.5,\"\","), std::string::npos) << log[i];
    }
    const std::string expectedRow =
        ",1-1," + EmulatedSerial(0) + ",1,1.4,1.5,DATA.bin," + Sha256Hex(bench.image1) + ",updated,confirmed,1.5,\"\",";
    bool found = false;
    for (const std::string& line : log) {
        const size_t at = line.find(expectedRow);
        if (at == std::string::npos)
            continue;
        found = true;
        const uint64_t duration = std::stoull(line.substr(at + expectedRow.size()));
        EXPECT_GE(duration, UpdatePausesMs(3));
    }
    EXPECT_TRUE(found) << expectedRow;
}

// A choice that cannot be made safely is refused before anything is sent, and before any log is
// begun; so is an unknown option, which prints the usage.
TEST(StationAtOnce, RefusalsSendNothing)
{
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        const char* errHolds;
    } cases[] = {
        {"a shared serial", {"--serial", "SAME"}, "serial SAME is shared by the units in slots 1-1 and 2-1"},
        {"an unknown slot",
         {"--slot", "4-1"},
         "no unit in slot 4-1; attached: 1-1 (serial SAME), 2-1 (serial SAME), 3-1"},
        {"an unknown option", {"--all", "--fast"}, "vornic-station: unknown option --fast\n\nUsage: "},
        {"an option without its value",
         {"--slot"},
         "vornic-station: --slot takes a USB port, such as 1-1.2 (vornic-info shows them); none was given\n"},
        {"a value forgotten", {"--slot", "--all"}, "vornic-station: --slot takes a USB port, such as 1-1.2 "},
        {"a log format we do not write",
         {"--all", "--log-format", "xml"},
         "vornic-station: --log-format takes csv or json, not \"xml\"\n"},
        {"a window of no time",
         {"--all", "--confirm-window", "0"},
         "vornic-station: --confirm-window takes a whole number of seconds from 1 to 3600, not \"0\"\n"},
        {"a window given with =", {"--all", "--confirm-window=3601"}, "--confirm-window takes a whole number"},
        {"retries beyond the most",
         {"--all", "--bootloader-retries", "11"},
         "vornic-station: --bootloader-retries takes a whole number from 0 to 10, not \"11\"\n"},
        {"a stray word", {"--all", "now"}, "vornic-station: unexpected argument \"now\""},
        {"a value given twice",
         {"--all", "--log-format", "json", "--log-format", "csv"},
         "vornic-station: --log-format is given twice; it takes one value: csv or json\n"},
    };
    for (const auto& c : cases) {
        Bench bench;
        EmulatedUnitConfig shared = Unit();
        shared.serial = "SAME";
        EmulatedUnitsReset({shared, shared, Unit()});
        const ToolRun run = RunStationWith(c.arguments);
        EXPECT_EQ(run.status, kStationUsageError) << c.name;
        EXPECT_NE(run.err.find(c.errHolds), std::string::npos) << c.name << ": " << run.err;
        for (int unit = 0; unit < 3; ++unit)
            EXPECT_TRUE(EmulatedHostReportsOf(unit).empty()) << c.name << ", unit " << unit;
        EXPECT_FALSE(std::filesystem::exists(bench.LogPath())) << c.name;
    }
    EXPECT_EQ(RunStationWith({"--help"}).out, kStationUsage);
    EXPECT_EQ(RunStationWith({"--version"}).out, "vornic-station " VORNIC_VERSION "\n");
}

TEST(StationAtOnce, AUnitInUseIsLeftAloneThenTaken)
{
    Bench bench;
    EmulatedUnitsReset({Unit(), Unit()});
    OtherProgram other(1);
    // The other program lets go a while later, in real time: the station, on virtual time, has tried
    // the unit many times by then.
    std::thread letGo([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.Release();
    });
    const ToolRun run = RunStationWith({"--all"});
    letGo.join();
    EXPECT_EQ(run.status, kStationAllDone) << run.out << run.err;
    EXPECT_NE(run.out.find("slot 2-1, serial " + EmulatedSerial(1) +
                           ": in use by another program: waiting until it has finished.\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(FlashOf(1, kImageSize), PaddedToBlocks(bench.image1));
}

// A unit whose update fails on the way ends alone, with its step's line, and is never sent
// ExitBootloader: a cable pulled mid-transfer, a write refused by a bridge that is still there, a
// bridge that stays closed to this user (tried for 5 s first).
TEST(StationAtOnce, AFailureEndsThatUnitAlone)
{
    const struct {
        const char* name;
        void (*fault)(EmulatedUnitConfig&);
        const char* line;
        uint64_t leastMs;  // the attempt's least duration
    } cases[] = {
        {"a pulled cable", [](EmulatedUnitConfig& c) { c.pullCableAtWrite = 20; }, "ERROR: Could not ISP_Update.", 0},
        {"a refused block index", [](EmulatedUnitConfig& c) { c.refuseCommand = 0x01; },
         "ERROR: Could not perform SetBlockIndex.", 0},
        {"a node closed to this user", [](EmulatedUnitConfig& c) { c.accessDenied = c.openRefused = true; },
         "ERROR: Could not open device. Make sure unit is powered on and USB cable is connected", kOpenTriesForMs},
    };
    for (const auto& c : cases) {
        Bench bench;
        EmulatedUnitConfig faulty = Unit();
        c.fault(faulty);
        EmulatedUnitsReset({Unit(), faulty, Unit()});
        const ToolRun run = RunStationWith({"--all"});
        EXPECT_EQ(run.status, kStationSomeFailed) << c.name;
        EXPECT_EQ(FlashOf(0, kImageSize), PaddedToBlocks(bench.image1)) << c.name;
        EXPECT_EQ(FlashOf(2, kImageSize), PaddedToBlocks(bench.image1)) << c.name;
        EXPECT_EQ(EmulatedBoardOf(1).exitBootloaderCount, 0)
            << c.name << ": a unit that failed is never sent ExitBootloader";
        EXPECT_NE(run.out.find("slot 2-1, serial " + EmulatedSerial(1) + ": failed: " + c.line + "\n"),
                  std::string::npos)
            << c.name << "\n"
            << run.out;
        EXPECT_NE(run.out.find("2 updated, 0 up to date, 0 newer, 1 failed"), std::string::npos) << c.name;
        const std::vector<std::string> log = bench.LogLines();
        ASSERT_EQ(log.size(), 4u) << c.name;
        const auto row = std::find_if(log.begin(), log.end(), [&](const std::string& line) {
            return line.find(",failed,,,\"" + std::string(c.line) + "\",") != std::string::npos;
        });
        ASSERT_NE(row, log.end()) << c.name;
        EXPECT_GE(std::stoull(row->substr(row->rfind(',') + 1)), c.leastMs) << c.name << ": " << *row;
    }
}

// The unit read is the unit written: a slot that holds another bridge by the time the unit would
// enter its bootloader (unplugged, another plugged in) is left with nothing sent to the newcomer.
TEST(StationAtOnce, AUnitIsWrittenOnlyWhereItWasRead)
{
    Bench bench;
    EmulatedUnitsReset({Unit()});
    EmulatedUnitConfig newcomer = Unit();
    newcomer.serial = "NEWCOMER";
    // The station lists once to choose, and the unit's thread once more just before EnterBootloader.
    EmulatedOnListing([newcomer](int listing) {
        if (listing == 2) {
            EmulatedSlotDetach(0);
            EmulatedSlotAttach(0, newcomer);
        }
    });
    const ToolRun run = RunStationWith({"--all"});
    EXPECT_EQ(run.status, kStationSomeFailed);
    EXPECT_NE(
        run.out.find("slot 1-1, serial " + EmulatedSerial(0) +
                     ": failed: ERROR: The slot no longer holds the bridge that was read. Nothing was written.\n"),
        std::string::npos)
        << run.out;
    EXPECT_TRUE(EmulatedHostReportsOf(0).empty()) << "nothing reaches the unit that came instead";
}

TEST(StationAtOnce, UpToDateIsSkippedAndNewerNotTakenBack)
{
    Bench bench;
    EmulatedUnitsReset({Unit(kImageMinor), Unit(kImageMinor + 2)});
    const ToolRun run = RunStationWith({"--all"});
    EXPECT_EQ(run.status, kStationNothingToDo) << run.out << run.err;
    EXPECT_EQ(BusWritesOf(0), 0u);
    EXPECT_EQ(BusWritesOf(1), 0u);
    EXPECT_NE(run.out.find("0 updated, 1 up to date, 1 newer"), std::string::npos) << run.out;

    EmulatedUnitsReset({Unit(kImageMinor), Unit(kImageMinor + 2)});
    EXPECT_EQ(RunStationWith({"--all", "--reinstall", "--downgrade"}).status, kStationAllDone);
    EXPECT_EQ(EmulatedBoardOf(0).exitBootloaderCount, 1);
    EXPECT_EQ(EmulatedBoardOf(1).exitBootloaderCount, 1);
    // Both runs appended to one log, under one header.
    const std::vector<std::string> log = bench.LogLines();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_NE(log[1].find(",up-to-date,") == std::string::npos, log[2].find(",up-to-date,") == std::string::npos);
}

// A first Ctrl-C lets the running update finish and starts no other; a second abandons it between
// blocks, and its board is never sent ExitBootloader.
TEST(StationStop, CtrlCOnceFinishesTwiceAbandons)
{
    for (int presses : {1, 2}) {
        Bench bench;
        EmulatedUnitsReset({Unit(), Unit()});
        OtherProgram other(1);  // holds the second unit throughout: it would start only later
        int writes = 0;
        EmulatedUnitOnBusWrite([&writes, presses](const BusEvent&) {
            if (++writes == 40) {
                for (int i = 0; i < presses; ++i)
                    PressCtrlC();
            }
        });
        const ToolRun run = RunStationWith({"--all"});
        EmulatedUnitOnBusWrite(nullptr);
        EXPECT_EQ(run.status, kStationSomeFailed) << presses;
        EXPECT_EQ(BusWritesOf(1), 0u) << presses;
        EXPECT_NE(run.out.find("Stopping: no new update starts; the running ones finish."), std::string::npos)
            << run.out;
        // Held before the stop, or not yet tried: either way it is left as it was.
        EXPECT_TRUE(run.out.find("slot 2-1, serial " + EmulatedSerial(1) + ": left alone") != std::string::npos ||
                    run.out.find("slot 2-1, serial " + EmulatedSerial(1) + ": Not started") != std::string::npos)
            << run.out;
        const std::vector<std::string> log = bench.LogLines();
        ASSERT_EQ(log.size(), 3u) << presses;
        if (presses == 1) {
            EXPECT_EQ(FlashOf(0, kImageSize), PaddedToBlocks(bench.image1));
            EXPECT_EQ(EmulatedBoardOf(0).exitBootloaderCount, 1);
        } else {
            EXPECT_EQ(EmulatedBoardOf(0).exitBootloaderCount, 0);
            EXPECT_NE(run.out.find("Abandoning the running updates"), std::string::npos);
            EXPECT_NE(run.out.find("slot 1-1, serial " + EmulatedSerial(0) +
                                   ": Abandoned: the board waits in its bootloader. Run the station again on this "
                                   "unit to finish it.\n"),
                      std::string::npos)
                << run.out;
            EXPECT_NE(log[1].find(",abandoned,,,\"Abandoned: the board waits in its bootloader.") == std::string::npos,
                      log[2].find(",abandoned,,,\"Abandoned: the board waits in its bootloader.") == std::string::npos);
        }
    }
}

// A supervising program's "quit", or the end of its input, stops as a first Ctrl-C: whatever had
// begun is finished whole, and nothing else is begun.
TEST(StationStop, ASupervisorsQuitFinishes)
{
    EXPECT_TRUE(IsQuitLine("quit\n"));
    EXPECT_TRUE(IsQuitLine("quit\r\n"));
    EXPECT_FALSE(IsQuitLine("quit now\n"));
    EXPECT_FALSE(IsQuitLine("q\n"));
    for (const char* input : {"quit\n", "status\n"}) {
        Bench bench;
        EmulatedUnitsReset({Unit(), Unit()});
        OtherProgram other(1);  // the station cannot end before the supervisor's stop
        const ToolRun run = RunStationWith({"--all", "--supervised"}, input);
        EXPECT_NE(run.out.find("Stopping: no new update starts"), std::string::npos) << input << run.out;
        for (int unit = 0; unit < 2; ++unit) {
            const bool untouched = BusWritesOf(unit) == 0;
            EXPECT_TRUE(untouched || EmulatedBoardOf(unit).exitBootloaderCount == 1) << input << unit;
        }
        EXPECT_EQ(bench.LogLines().size(), 3u);
    }
}

#ifndef _WIN32
TEST(StationStop, TerminateFinishesHangUpAbandons)
{
    const struct {
        int signal;
        int exitBootloaders;
    } cases[] = {{SIGTERM, 1}, {SIGHUP, 0}};
    for (const auto& c : cases) {
        Bench bench;
        EmulatedUnitsReset({Unit()});
        int writes = 0;
        EmulatedUnitOnBusWrite([&writes, &c](const BusEvent&) {
            if (++writes == 40)
                std::raise(c.signal);
        });
        const ToolRun run = RunStationWith({"--all"});
        EmulatedUnitOnBusWrite(nullptr);
        EXPECT_EQ(EmulatedBoardOf(0).exitBootloaderCount, c.exitBootloaders) << c.signal;
        EXPECT_EQ(run.status, c.exitBootloaders == 1 ? kStationAllDone : kStationSomeFailed) << c.signal;
    }
}
#endif

// A log that fails mid-run stops the station before its next update; the records go to standard
// error instead, also for a unit that never started.
// The log stops taking records while the first unit is written (a file another program locks, a
// folder or a pipe that took its name): its records are kept, no board is written while they wait,
// and they are written when the log takes them again, after the header when the file had gone; or,
// when it never does, saved beside the log at the end, and the status says so.
TEST(StationLog, ARecordTheLogCannotTakeIsKept)
{
    enum class TakenBy { Folder, Pipe };
    const struct {
        const char* name;
        TakenBy takenBy;
        bool freed;
        bool json;
    } cases[] = {
        {"a folder took its name, then went", TakenBy::Folder, true, false},
        {"a folder took its name for good", TakenBy::Folder, false, true},
#ifndef _WIN32
        {"a pipe took its name for good (an open would wait on it for ever)", TakenBy::Pipe, false, false},
#endif
    };
    for (const auto& c : cases) {
        Bench bench;
        EmulatedUnitsReset({Unit(), Unit()});
        OtherProgram other(1);  // the second unit waits for it
        const std::string path = bench.LogPath();
        bool broken = false;
        EmulatedUnitOnBusWrite([&](const BusEvent&) {
            if (broken)
                return;
            broken = true;
            std::filesystem::remove(path);
#ifndef _WIN32
            if (c.takenBy == TakenBy::Pipe) {
                mkfifo(path.c_str(), 0600);
                return;
            }
#endif
            std::filesystem::create_directory(path);
        });
        std::thread later([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (c.freed)
                std::filesystem::remove(path);
            other.Release();
        });
        std::vector<std::string> arguments = {"--all", "--no-confirm"};
        if (c.json)
            arguments.push_back("--json");
        const ToolRun run = RunStationWith(arguments);
        later.join();
        EmulatedUnitOnBusWrite(nullptr);
        const std::string& lines = c.json ? run.err : run.out;
        EXPECT_NE(lines.find("vornic-station: cannot write the log vornic-station-log.csv: its records are kept and "
                             "tried again, and no board is written until it takes them.\n"),
                  std::string::npos)
            << c.name << "\n"
            << lines;
        if (c.freed) {
            EXPECT_EQ(run.status, kStationAllDone) << c.name << "\n" << lines;
            EXPECT_NE(lines.find("vornic-station: the log vornic-station-log.csv takes records again.\n"),
                      std::string::npos)
                << lines;
            // The file came back with its header, then the first unit's result, then the second's
            // writing record and result.
            const std::vector<std::string> all = bench.AllLogLines();
            ASSERT_EQ(all.size(), 4u) << c.name;
            EXPECT_EQ(all[0] + "\n", LogHeader(LogFormat::Csv));
            EXPECT_NE(all[1].find(",1-1," + EmulatedSerial(0) + ",1,1.4,1.5,DATA.bin,"), std::string::npos) << all[1];
            EXPECT_NE(all[1].find(",updated,off,"), std::string::npos) << all[1];
            EXPECT_NE(all[2].find(",2-1," + EmulatedSerial(1) + ",1,1.4,1.5,DATA.bin,"), std::string::npos) << all[2];
            EXPECT_NE(all[2].find(",writing,"), std::string::npos) << all[2];
            EXPECT_NE(all[3].find(",updated,off,"), std::string::npos) << all[3];
            EXPECT_EQ(EmulatedBoardOf(1).exitBootloaderCount, 1) << c.name;
            continue;
        }
        EXPECT_EQ(run.status, kStationSomeFailed) << c.name;
        EXPECT_EQ(BusWritesOf(1), 0u) << c.name << ": no board is written without its record";
        const size_t said = lines.find(
            "vornic-station: 2 records could not be written to the log "
            "vornic-station-log.csv: they are in vornic-station-log-unwritten-");
        ASSERT_NE(said, std::string::npos) << c.name << "\n" << lines;
        const size_t nameStart = lines.find("vornic-station-log-unwritten-", said);
        const std::string beside = lines.substr(nameStart, lines.find(".\n", nameStart) - nameStart);
        std::string saved;
        ASSERT_TRUE(ReadWholeFile((std::filesystem::path(bench.folder.Path()) / beside).string(), &saved)) << beside;
        EXPECT_EQ(saved.rfind(LogHeader(LogFormat::Csv), 0), 0u) << saved;
        EXPECT_NE(saved.find(",1-1," + EmulatedSerial(0) + ",1,1.4,1.5,DATA.bin,"), std::string::npos) << saved;
        EXPECT_NE(saved.find(",2-1," + EmulatedSerial(1) + ",1,1.4,1.5,DATA.bin,"), std::string::npos) << saved;
        EXPECT_NE(saved.find(",not-started,,,\"Not started: the log does not take records, and no board is written "
                             "without one.\""),
                  std::string::npos)
            << saved;
        EXPECT_EQ(saved.find(",writing,"), std::string::npos) << "a board never written leaves no writing record";
        if (c.json) {
            EXPECT_NE(run.out.find("\"event\":\"log-failed\""), std::string::npos) << run.out;
            EXPECT_NE(run.out.find("{\"event\":\"records-saved\",\"path\":\"vornic-station-log.csv\",\"records\":2,"
                                   "\"file\":\"" +
                                   beside + "\"}\n"),
                      std::string::npos)
                << run.out;
        }
    }
}

TEST(StationLog, AnotherFilesHeaderIsRefusedAndLeftAsItIs)
{
    Bench bench;
    bench.folder.Write("vornic-station-log.csv", {'a', ',', 'b', '\n'});
    EmulatedUnitsReset({Unit()});
    const ToolRun run = RunStationWith({"--all"});
    EXPECT_EQ(run.status, kStationUsageError);
    EXPECT_NE(run.err.find("is not a log of this station"), std::string::npos) << run.err;
    EXPECT_EQ(bench.LogLines(), std::vector<std::string>{"a,b"});
    EXPECT_EQ(BusWritesOf(0), 0u);
}

TEST(StationJson, StandardOutputCarriesOnlyEvents)
{
    Bench bench;
    EmulatedUnitsReset({Unit(), Unit(kImageMinor)});
    const ToolRun run = RunStationWith({"--all", "--json", "--log-format", "json"});
    EXPECT_EQ(run.status, kStationAllDone);
    std::istringstream out(run.out);
    std::vector<std::string> events;
    for (std::string line; std::getline(out, line);) {
        const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(event.is_discarded()) << line;
        events.push_back(event["event"]);
        if (event["event"] == "finished") {
            EXPECT_EQ(event["logged"], true) << line;
        }
    }
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "start");
    EXPECT_EQ(events.back(), "end");
    EXPECT_EQ(std::count(events.begin(), events.end(), "finished"), 2);
    EXPECT_NE(run.err.find("slot 1-1, serial " + EmulatedSerial(0) + ": updated to FW version 1.5."),
              std::string::npos);

    std::string log;
    ASSERT_TRUE(
        ReadWholeFile((std::filesystem::path(bench.folder.Path()) / "vornic-station-log.jsonl").string(), &log));
    std::istringstream records(log);
    std::vector<std::string> results;
    for (std::string line; std::getline(records, line);) {
        const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(record.is_discarded()) << line;
        results.push_back(record["slot"].get<std::string>() + " " + record["result"].get<std::string>());
    }
    // The unit written left its `writing` record before its board was touched (the other unit's
    // record may come between them).
    EXPECT_EQ(results.size(), 3u);
    const auto writing = std::find(results.begin(), results.end(), "1-1 writing");
    EXPECT_LT(writing - results.begin(), std::find(results.begin(), results.end(), "1-1 updated") - results.begin());
    EXPECT_NE(writing, results.end());
    EXPECT_EQ(std::count(results.begin(), results.end(), "2-1 up-to-date"), 1);
}

// Started without a choice it lists the units and what it would do, and writes only after a yes.
TEST(StationConfirm, NothingIsWrittenWithoutAYes)
{
    const struct {
        std::vector<std::string> arguments;
        const char* input;
        int status;
    } cases[] = {
        {{}, "y\n", kStationAllDone},
        {{}, "\n", kStationNothingToDo},
        {{}, "", kStationNothingToDo},
        {{"--yes"}, "", kStationAllDone},
        // Keeping going without a choice asks once too, before it takes any unit.
        {{"--keep-going"}, "\n", kStationNothingToDo},
        {{"--keep-going"}, "", kStationNothingToDo},
    };
    for (const auto& c : cases) {
        Bench bench;
        EmulatedUnitsReset({Unit(), Unit(kImageMinor)});
        const ToolRun run = RunStationWith(c.arguments, c.input);
        EXPECT_EQ(run.status, c.status) << c.input << run.out << run.err;
        EXPECT_NE(run.out.find("  slot 1-1, serial " + EmulatedSerial(0) +
                               ": variant 1, FW version 1.4: would be updated to FW version 1.5 with DATA.bin\n"),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("  slot 2-1, serial " + EmulatedSerial(1) +
                               ": runs FW version 1.5 already: it would be left as it is\n"),
                  std::string::npos);
        EXPECT_EQ(EmulatedBoardOf(0).exitBootloaderCount, c.status == kStationAllDone ? 1 : 0);
    }
}

}  // namespace
