// vornic-info against the in-process emulated unit, on the virtual clock: the JSON fields that
// docs/dev/programs.md names, for every board state, two units, a bridge held elsewhere or refused,
// the image checks and the timing figures; and that no board ever receives a write.
#include "clock/virtual_clock.h"
#include "console/run_environment.h"
#include "emulator/report_descriptor.h"
#include "hidsmbus/bridge_lock.h"
#include "hidsmbus/report_descriptor_lengths.h"
#include "info/info_run.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

// NOLINTNEXTLINE(bugprone-exception-escape): a test's value; GoogleTest reports what its members throw.
struct InfoRun {
    // The exit status, standard output and standard error of one run, as Capture hands them back.
    ToolRun run;
    // Stays null unless the run was given --json and printed something, so text-mode runs leave it
    // empty.
    Json json;
};

// Runs vornic-info on the units already set up; parses standard output when --json was given.
InfoRun RunInfoOn(const std::vector<std::string>& arguments, const std::string& input = "")
{
    // The whole run is built up in this local and returned by value; `input` goes to Capture with
    // the run, and the console-pause test passes a newline here as the key press.
    InfoRun info;
    info.run = Capture([&arguments] { return RunInfo(arguments); }, input);
    // Parses only when --json is an exact argument and output is non-empty. Parsing empty text
    // throws in nlohmann::json, and an unknown-argument run writes nothing to standard output.
    if (std::find(arguments.begin(), arguments.end(), "--json") != arguments.end() && !info.run.out.empty())
        info.json = Json::parse(info.run.out);
    return info;
}

// A stop, with the line the updater would print and the cause vornic-info met on the way.
Json StopVerdict(const std::string& line, const char* cause)
{
    // The five fields after action, line and cause are null in every stop. A whole-object
    // comparison therefore also checks that a stop names no firmware, file, block count or pause
    // total. A null cause becomes JSON null rather than a string.
    return {{"action", "stop"},        {"line", line},          {"cause", cause ? Json(cause) : Json(nullptr)},
            {"fromFirmware", nullptr}, {"toFirmware", nullptr}, {"file", nullptr},
            {"blocks", nullptr},       {"pausesMs", nullptr}};
}

// Turns the four settings strings into a unit's configuration; the cases below pass null for any
// setting they leave alone.
EmulatedUnitConfig Unit(const char* board, const char* version, const char* latch, const char* faults)
{
    EmulatedUnitConfig config;
    // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros only work in functions
    // returning void. A rejected setting marks the test failed, but the config is still returned.
    EXPECT_TRUE(EmulatedUnitConfigFromSettings(board, version, latch, faults, &config));
    return config;
}

// The board of `unit` saw reads only, and only the updater's two: the version at 0x78 and the
// bootloader's probe at 0x50; and the chip was sent no data write at all.
void ExpectNothingWritten(int unit)
{
    // Names the unit in each failure below, since some tests check two units in turn.
    SCOPED_TRACE("unit " + std::to_string(unit));
    for (const BusEvent& event : EmulatedBoardOf(unit).bus) {
        // int{} makes the address stream as a number in the hex message.
        EXPECT_FALSE(event.isWrite) << "a write to 0x" << std::hex << int{event.address};
        // A read passes only with exactly these bytes. The same address with other bytes still
        // fails, so a read of another register is caught too.
        const bool version = event.address == 0x78 && event.bytes == std::vector<uint8_t>{0x04};
        const bool probe = event.address == 0x50 && event.bytes == std::vector<uint8_t>{0x8A};
        EXPECT_TRUE(version || probe) << "a read of 0x" << std::hex << int{event.address};
    }
    // The host side is checked as well: any output report whose first byte is 0x14 fails, whether
    // or not the bus shows a write.
    for (const HostReport& report : EmulatedHostReportsOf(unit))
        EXPECT_FALSE(report.kind == HostReport::Out && report.bytes[0] == 0x14) << "a data write request";
}

// Each case gets a fresh folder holding both DATA.bin and DATA1.bin, so the latch alone decides
// which image a bridge names. Exit status 0 means the updater would update, 4 that it would stop
// at the board, and 3 that the bridge could not be set up.
TEST(Info, EveryBoardStateAsItsJsonFieldsSay)
{
    const struct {
        const char* name;
        const char* board;
        const char* version;
        const char* latch;
        const char* faults;
        int status;
        // The expected JSON values for the bridge. Null marks what the run could not learn:
        // firmware in the bootloader, latch and variant when the latch is unreadable, and
        // everything past the open when configuration is refused.
        Json configured, state, firmware, latchValue, variant, file;
        Json verdict;  // what vornic-update would do
    } cases[] = {
        {"running", nullptr, "2.17", nullptr, nullptr, 0, true, "running", "2.17", 0, 1, "DATA.bin",
         Json::parse(R"({"action": "update", "line": null, "cause": null, "fromFirmware": "2.17", "toFirmware": "1.5",
                         "file": "DATA.bin", "blocks": 3, "pausesMs": 1655})")},
        {"bootloader", "bootloader", nullptr, "0x8F", nullptr, 0, true, "bootloader", nullptr, 0x8F, 2, "DATA1.bin",
         Json::parse(R"({"action": "update", "line": null, "cause": null, "fromFirmware": null, "toFirmware": "1.9",
                         "file": "DATA1.bin", "blocks": 2, "pausesMs": 1440})")},
        {"absent", "absent", nullptr, "0x8E", nullptr, 4, true, "not-answering", nullptr, 0x8E, 1, "DATA.bin",
         StopVerdict("Cannot connect to the VORNIC. Make sure to connect power cable and USB cable",
                     "not-acknowledged")},
        {"latch unreadable", nullptr, nullptr, nullptr, "latch-unreadable", 4, true, "running", "1.4", nullptr, nullptr,
         nullptr, StopVerdict("ERROR: Could not read the board variant from the bridge.", "io-error")},
        {"configuration refused", nullptr, nullptr, nullptr, "config-refused", 3, false, nullptr, nullptr, nullptr,
         nullptr, nullptr, StopVerdict("ERROR: Could not configure device.", "io-error")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        // 1124 bytes round up to 3 blocks of 512, and 513 bytes to 2. Version bytes 5 and 9 appear
        // as toFirmware 1.5 and 1.9. The pause totals in this file, 1440, 1655 and 1870 ms for 2,
        // 3 and 4 blocks, step by 215 ms per block.
        folder.Write("DATA.bin", MakeImage(1124, 5));
        folder.Write("DATA1.bin", MakeImage(513, 9));
        StartFreshUnit(Unit(c.board, c.version, c.latch, c.faults));
        // No --timing here, so the bridge entry must not carry a timing key.
        const InfoRun info = RunInfoOn({"--json"});
        EXPECT_EQ(info.run.status, c.status);
        // The status appears both as the exit code and inside the JSON, and the two must agree.
        EXPECT_EQ(info.json["status"], c.status);
        EXPECT_EQ(info.json["program"], "vornic-info");
        EXPECT_EQ(info.json["updaterBridge"], 1);
        // ASSERT, so that the [0] below is never taken on an empty or missing array.
        ASSERT_EQ(info.json["bridges"].size(), 1u);
        const Json& bridge = info.json["bridges"][0];
        EXPECT_EQ(bridge["number"], 1);
        EXPECT_EQ(bridge["path"], EmulatedBridgePath(0));
        // The first emulated bridge's serial; the second unit's bridge reads 0000E101 in the tests
        // that set up two.
        EXPECT_EQ(bridge["serial"], "0000E100");
        EXPECT_EQ(bridge["manufacturer"], "Emulated");
        EXPECT_EQ(bridge["product"], "CP2112 HID USB-to-SMBus Bridge");
        EXPECT_EQ(bridge["updaterOpens"], true);
        EXPECT_EQ(bridge["open"], "ok");
        EXPECT_EQ(bridge["partNumber"], 0x0C);
        EXPECT_EQ(bridge["deviceVersion"], 2);
        EXPECT_EQ(bridge["configured"], c.configured);
        EXPECT_EQ(bridge["board"], c.state);
        EXPECT_EQ(bridge["firmware"], c.firmware);
        EXPECT_EQ(bridge["latch"], c.latchValue);
        EXPECT_EQ(bridge["variant"], c.variant);
        // image is null when the latch could not be read or configuration was refused. Its file is
        // compared only when an image object exists.
        EXPECT_EQ(bridge["image"].is_null() ? Json(nullptr) : bridge["image"]["file"], c.file);
        EXPECT_EQ(bridge["verdict"], c.verdict);
        EXPECT_EQ(info.json["verdict"], c.verdict) << "the run's verdict is its bridge's";
        EXPECT_FALSE(bridge.contains("timing")) << "only with --timing";
        // In every state, including failures, the run must have closed the bridge before
        // returning.
        EXPECT_FALSE(EmulatedBridgeIsOpen());
        // This holds for the stopping cases too: reaching a stop must never involve a write.
        ExpectNothingWritten(0);
    }
}

// The first unit runs with latch 0x8F and gets DATA1.bin. The second sits in the bootloader with
// latch 0x00 and gets DATA.bin, which is absent. The status is still 0 because only the updater's
// bridge decides the verdict.
TEST(Info, TwoBridgesAreTwoBoardsToldApartBySerial)
{
    ScratchFolder folder;
    folder.Write("DATA1.bin", MakeImage(700, 7));
    VirtualClockReset();
    // EmulatedUnitsReset sets up both units at once after the clock reset; StartFreshUnit only
    // ever takes one.
    EmulatedUnitsReset({Unit(nullptr, "2.17", "0x8F", nullptr), Unit("bootloader", nullptr, "0x00", nullptr)});
    const InfoRun info = RunInfoOn({"--json"});
    EXPECT_EQ(info.run.status, 0);
    EXPECT_EQ(info.run.err, "");
    EXPECT_EQ(info.json["updaterBridge"], 1);
    const Json& bridges = info.json["bridges"];
    ASSERT_EQ(bridges.size(), 2u);
    EXPECT_EQ(bridges[0]["serial"], "0000E100");
    EXPECT_EQ(bridges[0]["board"], "running");
    EXPECT_EQ(bridges[0]["firmware"], "2.17");
    // 700 bytes fill 2 blocks of 512, and version byte 7 reads as 1.7. A file that passes has null
    // problem and looksLike.
    EXPECT_EQ(bridges[0]["image"], Json::parse(R"({"file": "DATA1.bin", "present": true, "size": 700, "blocks": 2,
                                                   "versionByte": 7, "version": "1.7", "problem": null,
                                                   "looksLike": null})"));
    EXPECT_EQ(bridges[0]["verdict"]["action"], "update");
    EXPECT_EQ(bridges[1]["verdict"]["action"], "none") << "the updater opens the other one";
    EXPECT_EQ(bridges[1]["serial"], "0000E101");
    EXPECT_EQ(bridges[1]["updaterOpens"], false);
    EXPECT_EQ(bridges[1]["board"], "bootloader");
    // A bridge the updater will not open still gets its image judged; present is false because
    // only DATA1.bin was written.
    EXPECT_EQ(bridges[1]["image"]["file"], "DATA.bin");
    EXPECT_EQ(bridges[1]["image"]["present"], false);
    ExpectNothingWritten(0);
    ExpectNothingWritten(1);
}

TEST(Info, ASerialLessBridgeIsListedButNotTheUpdatersOwn)
{
    ScratchFolder folder;
    folder.Write("DATA.bin", MakeImage(400));
    // With this fault two bridges are listed, and the first reports no serial.
    StartFreshUnit(Unit(nullptr, nullptr, nullptr, "no-serial-first"));
    const InfoRun info = RunInfoOn({"--json"});
    EXPECT_EQ(info.run.status, 0);
    EXPECT_EQ(info.json["bridges"][0]["verdict"]["action"], "none");
    // The run's verdict is taken from the updater's bridge, here the second listed, not from the
    // first.
    EXPECT_EQ(info.json["verdict"], info.json["bridges"][1]["verdict"]);
    // updaterBridge counts from 1, so 2 names the second entry of bridges.
    EXPECT_EQ(info.json["updaterBridge"], 2);
    EXPECT_EQ(info.json["bridges"][0]["serial"], nullptr);
    EXPECT_EQ(info.json["bridges"][0]["updaterOpens"], false);
    EXPECT_EQ(info.json["bridges"][1]["serial"], "0000E101");
    EXPECT_EQ(info.json["bridges"][1]["updaterOpens"], true);
}

// Four ways the open can fail. Each case runs once as JSON with --timing and once as text, both
// while the bridge is in the same state; status is 3 in all of them.
TEST(Info, ABridgeNotOpenedIsSentNothingAndEndsWithStatus3)
{
    const std::string openError =
        "ERROR: Could not open device. Make sure unit is powered on and USB cable is connected";
    const struct {
        const char* name;
        const char* faults;
        uint8_t partNumber;
        bool heldElsewhere;
        const char* open;
        std::string err;
        std::string notOpened;  // the listing's line
        std::string stopLine;   // the updater's, in the verdict
        const char* cause;      // and the cause met, as the JSON and the listing name it
        // The text listing's wording of the cause, which it appends right after the stop line.
        std::string causeText;
    } cases[] = {
        {"in use", nullptr, 0x0C, true, "in-use",
         "vornic-info: bridge 1 is in use by another program. Wait until it has finished.\n",
         "in use by another program; nothing was sent to it",
         "ERROR: The unit is in use by another program. Wait until it has finished.", "in-use",
         " (another program holds the bridge)"},
        {"no permission", "access-denied", 0x0C, false, "denied", "vornic-info: bridge 1 " + kInfoNoPermission,
         "this user has no permission to open it", openError, "no-permission", " (this user may not open the bridge)"},
        {"another part", nullptr, 0x0B, false, "wrong-part",
         "vornic-info: bridge 1 answers as another part than the CP2112: it is not the unit's bridge.\n",
         "it answers as another part than the CP2112, which vornic-update refuses too", openError, "wrong-part",
         " (the device answers as another part than the CP2112)"},
        {"refused", "open-refused", 0x0C, false, "failed", "vornic-info: bridge 1 could not be opened.\n",
         "the system refused to open it", openError, "io-error", " (the system failed the transfer)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        folder.Write("DATA.bin", MakeImage(600));
        EmulatedUnitConfig config = Unit(nullptr, nullptr, nullptr, c.faults);
        // Set after Unit because the settings strings carry no part number; every other case keeps
        // 0x0C.
        config.partNumber = c.partNumber;
        StartFreshUnit(config);
        BridgeLock* otherProgram = nullptr;
        if (c.heldElsewhere) {
            // Holding the lock stands in for another program. ASSERT ends the case if the lock
            // cannot be taken, since every expectation after it assumes the lock is held.
            ASSERT_EQ(TakeBridgeLock(EmulatedBridgePath(0), &otherProgram), kBridgeLockTaken);
        }
        const InfoRun info = RunInfoOn({"--json", "--timing"});
        // Both runs happen while the lock is held, and the lock is released straight after, so
        // later cases start unlocked.
        const InfoRun text = RunInfoOn({});
        ReleaseBridgeLock(otherProgram);
        EXPECT_EQ(info.run.status, 3);
        EXPECT_EQ(info.run.err, c.err);
        const Json& bridge = info.json["bridges"][0];
        EXPECT_EQ(bridge["open"], c.open);
        EXPECT_EQ(bridge["serial"], "0000E100") << "the listing needs no open";
        // Nothing past the open is filled, and timing stays null even though --timing was asked
        // for.
        for (const char* field : {"partNumber", "configured", "board", "latch", "image", "timing"})
            EXPECT_EQ(bridge[field], nullptr) << field;
        // Every case except in-use quotes the same generic open error, so only the cause tells
        // them apart in the verdict.
        EXPECT_EQ(info.json["verdict"], StopVerdict(c.stopLine, c.cause));
        EXPECT_NE(text.run.out.find("  not opened: " + c.notOpened +
                                    "\n  verdict:  vornic-update would stop before "
                                    "writing, with: " +
                                    c.stopLine + c.causeText + "\n"),
                  std::string::npos)
            << text.run.out;
        // Only the wrong-part case may exchange reports with the bridge. It is held to the
        // no-write check, while the CP2112 cases must show no host reports at all.
        if (c.partNumber == 0x0C) {
            EXPECT_TRUE(EmulatedHostReports().empty()) << "nothing was sent to the bridge";
        } else {
            ExpectNothingWritten(0);
        }
    }
}

TEST(Info, NoBridgeEndsWithStatus2)
{
    // With no bridge at all the status is 2, below the 3 for a bridge that fails to open.
    StartFreshUnit(Unit(nullptr, nullptr, nullptr, "no-bridge"));
    const InfoRun text = RunInfoOn({});
    EXPECT_EQ(text.run.status, 2);
    // The whole text output is compared, so any change of wording, USB IDs or the parenthesised
    // cause breaks this.
    EXPECT_EQ(text.run.out,
              "No bridge (USB 10c4:1a22) is attached.\nvornic-update would stop before writing, with: "
              "ERROR: Could not open device. Make sure unit is powered on and USB cable is connected (no bridge "
              "it takes is attached)\n");
    const InfoRun json = RunInfoOn({"--json"});
    EXPECT_EQ(json.run.status, 2);
    // An empty array rather than null, with no updater bridge to point at.
    EXPECT_EQ(json.json["bridges"], Json::array());
    EXPECT_EQ(json.json["updaterBridge"], nullptr);
    EXPECT_EQ(json.json["verdict"],
              StopVerdict("ERROR: Could not open device. Make sure unit is powered on and USB cable is connected",
                          "no-bridge"));
}

// Each case writes DATA.bin, or leaves it out, and judges it on a default unit. The JSON fields
// and verdict are checked first, then the text lines on a second fresh unit.
TEST(Info, TheImageIsJudgedByTheUpdatersOwnChecks)
{
    const std::string hex = ":100000000C9434000C9446000C9446000C9446006A\r\n";
    const std::string page = "<!DOCTYPE html>\n<html><body>This link has expired.</body></html>\n";
    // These header bytes come before a whole image; the run must still call the file a gzip
    // archive.
    std::vector<uint8_t> gzip = {0x1F, 0x8B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x03};
    const std::vector<uint8_t> compressed = MakeImage(300);
    gzip.insert(gzip.end(), compressed.begin(), compressed.end());
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;  // none: no file
        bool present;
        Json size, blocks, versionByte, version, problem, looksLike;
        std::string imageLine;  // in the listing for people
        std::string stopLine;   // the updater's, quoted in the verdict; none when it would update
    } cases[] = {
        {"missing",
         {},
         false,
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         "not-found",
         nullptr,
         "DATA.bin: ERROR: Update file not found.",
         "ERROR: Update file not found."},
        {"Intel HEX text", std::vector<uint8_t>(hex.begin(), hex.end()), true, nullptr, nullptr, nullptr, nullptr,
         "not-firmware", "Intel HEX text", "DATA.bin: Intel HEX text, not a firmware image",
         "ERROR: Update file is not a firmware image."},
        {"a saved web page", std::vector<uint8_t>(page.begin(), page.end()), true, nullptr, nullptr, nullptr, nullptr,
         "not-firmware", "an HTML page", "DATA.bin: an HTML page, not a firmware image",
         "ERROR: Update file is not a firmware image."},
        {"a gzip archive", gzip, true, nullptr, nullptr, nullptr, nullptr, "not-firmware", "a gzip archive",
         "DATA.bin: a gzip archive, not a firmware image", "ERROR: Update file is not a firmware image."},
        {"a web server's error body",
         {'4', '0', '4', ':', ' ', 'N', 'o', 't', ' ', 'F', 'o', 'u', 'n', 'd'},
         true,
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         "not-firmware",
         "a short text message",
         "DATA.bin: a short text message, not a firmware image",
         "ERROR: Update file is not a firmware image."},
        {"erased flash", std::vector<uint8_t>(1024, 0xFF), true, nullptr, nullptr, nullptr, nullptr, "not-firmware",
         "a blank file (one byte value throughout)",
         "DATA.bin: a blank file (one byte value throughout), not a firmware image",
         "ERROR: Update file is not a firmware image."},
        {"too large", MakeImage(130561), true, nullptr, nullptr, nullptr, nullptr, "too-large", nullptr,
         "DATA.bin: ERROR: Update file is larger than 130560 bytes (255 blocks of 512 bytes).",
         "ERROR: Update file is larger than 130560 bytes (255 blocks of 512 bytes)."},
        {"one byte", MakeImage(1, 3), true, 1, 1, 3, "1.3", nullptr, nullptr,
         "DATA.bin: 1 byte, 1 block, FW version 1.3", ""},
        {"exactly 255 blocks", MakeImage(130560, 200), true, 130560, 255, 200, "1.200", nullptr, nullptr,
         "DATA.bin: 130560 bytes, 255 blocks, FW version 1.200", ""},
    };
    // The size edges are 130561 bytes, one over 255 × 512 = 130560, which is too large; exactly
    // 130560, which is 255 blocks at version byte 200 (1.200); and a single byte, which is 1 block
    // at version 1.3.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        // An empty byte list writes no file, which is how the missing case arises.
        if (!c.bytes.empty())
            folder.Write("DATA.bin", c.bytes);
        // A default unit runs normally, so only the image decides between update and stop.
        StartFreshUnit(EmulatedUnitConfig{});
        const InfoRun info = RunInfoOn({"--json"});
        // Every image problem stops the updater at this unit, giving 4; a usable image gives 0.
        EXPECT_EQ(info.run.status, c.stopLine.empty() ? 0 : 4) << "4: the updater would stop on this unit";
        const Json& image = info.json["bridges"][0]["image"];
        EXPECT_EQ(image["file"], "DATA.bin");
        EXPECT_EQ(image["present"], c.present);
        EXPECT_EQ(image["size"], c.size);
        EXPECT_EQ(image["blocks"], c.blocks);
        EXPECT_EQ(image["versionByte"], c.versionByte);
        EXPECT_EQ(image["version"], c.version);
        EXPECT_EQ(image["problem"], c.problem);
        EXPECT_EQ(image["looksLike"], c.looksLike);
        const Json& verdict = info.json["verdict"];
        EXPECT_EQ(verdict["action"], c.stopLine.empty() ? "update" : "stop");
        EXPECT_EQ(verdict["line"], c.stopLine.empty() ? Json(nullptr) : Json(c.stopLine));

        // A fresh unit for the text run, so it meets the same board state as the JSON run.
        StartFreshUnit(EmulatedUnitConfig{});
        const InfoRun text = RunInfoOn({});
        EXPECT_NE(text.run.out.find("  image:    " + c.imageLine + "\n"), std::string::npos) << text.run.out;
        // An image that would be written has no stop line, so only its image line is checked.
        if (!c.stopLine.empty()) {
            EXPECT_NE(
                text.run.out.find("  verdict:  vornic-update would stop before writing, with: " + c.stopLine + "\n"),
                std::string::npos)
                << text.run.out;
        }
        ExpectNothingWritten(0);
    }
}

// On the virtual clock every report costs a 1 ms frame; at the updater's 50 kHz a 2-byte register read
// keeps the bus 0.96 ms. So: the request's frame (the chip starts at 1 ms), the status request's
// frame (2 ms: done) and the status response's frame (3 ms).
TEST(Info, TimingFiguresAreTheModelsOwn)
{
    const struct {
        const char* name;
        const char* board;
        const char* faults;
        // What each timed read reports: its target, the length asked for, whether it succeeded,
        // and when the chip went idle in microseconds. Then whether the transfer failed, how many
        // busy status responses and read responses came, the bytes received, and whether an empty
        // response followed.
        Json address, bytes, ok, notBusyAfterUs, transferFailed, busy, responses, received, emptyAfter;
    } cases[] = {
        {"a prompt board", nullptr, nullptr, 0x78, 2, true, 3000, false, 0, 1, 2, false},
        {"the chip's trailing empty response", nullptr, "trailing-empty-response", 0x78, 2, true, 3000, false, 0, 1, 2,
         true},
        // Held 11 ms: busy at the status requests of 2, 4, ... 12 ms, off the bus by 14 ms.
        {"a board holding its answer 11 ms", nullptr, "stretch-reads=11", 0x78, 2, true, 15000, false, 6, 1, 2, false},
        {"two forced reads answered empty", nullptr, "empty-read-responses=2", 0x78, 2, true, 3000, false, 0, 3, 2,
         false},
        {"the bootloader's probe", "bootloader", nullptr, 0x50, 1, true, 3000, false, 0, 1, 1, false},
        {"nobody answering", "absent", nullptr, 0x78, 2, false, 3000, true, 0, 1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        folder.Write("DATA.bin", MakeImage(600));
        StartFreshUnit(Unit(c.board, nullptr, nullptr, c.faults));
        const InfoRun info = RunInfoOn({"--timing", "--json"});
        // Only the absent board makes the updater stop (4); every other case would update (0).
        EXPECT_EQ(info.run.status, std::string(c.name) == "nobody answering" ? 4 : 0);
        const Json& timing = info.json["bridges"][0]["timing"];
        // The emulated chip's report lengths; the descriptor length is checked against the
        // emulator's own descriptor.
        EXPECT_EQ(timing["inputReportLength"], 64);
        EXPECT_EQ(timing["outputReportLength"], 64);
        EXPECT_EQ(timing["featureReportLength"], 64);
        EXPECT_EQ(timing["reportDescriptorLength"], HidReportDescriptor().size());
        // Each case expects exactly three reads, all with the same figures.
        ASSERT_EQ(timing["reads"].size(), 3u);
        for (const Json& read : timing["reads"]) {
            EXPECT_EQ(read["address"], c.address);
            EXPECT_EQ(read["bytes"], c.bytes);
            EXPECT_EQ(read["ok"], c.ok);
            EXPECT_EQ(read["notBusyAfterUs"], c.notBusyAfterUs);
            EXPECT_EQ(read["transferFailed"], c.transferFailed);
            EXPECT_EQ(read["busyStatusResponses"], c.busy);
            EXPECT_EQ(read["readResponses"], c.responses);
            EXPECT_EQ(read["bytesReceived"], c.received);
            EXPECT_EQ(read["emptyResponseAfter"], c.emptyAfter);
        }
        // Requests sent while the chip was still busy would change the figures above, so there
        // must be none.
        EXPECT_EQ(EmulatedRequestsMetBusyChip(), 0) << "each read is over before the next request";
        ExpectNothingWritten(0);
    }
}

// Bridge 1 runs 1.4 with latch 0x8F, picking DATA1.bin: 1600 bytes is 4 blocks at version 1.9, and
// the pauses total 1.870 s. Bridge 2 is locked by another program, which makes the status 3 even
// though bridge 1 would update.
TEST(Info, TheListingForPeople)
{
    ScratchFolder folder;
    folder.Write("DATA1.bin", MakeImage(1600, 9));
    VirtualClockReset();
    EmulatedUnitsReset(
        {Unit(nullptr, "1.4", "0x8F", "trailing-empty-response"), Unit("absent", nullptr, nullptr, nullptr)});
    BridgeLock* otherProgram = nullptr;
    // Locks the second bridge's path; the first stays free for the run.
    ASSERT_EQ(TakeBridgeLock(EmulatedBridgePath(1), &otherProgram), kBridgeLockTaken);
    const InfoRun info = RunInfoOn({"--timing"});
    ReleaseBridgeLock(otherProgram);
    // The trailing-empty-response fault adds "then an empty one". With --timing this line appears
    // three times, once for each read.
    const std::string read =
        "  read:     0x78 register 0x04, 2 bytes: done after 3.000 ms, 0 busy status responses, "
        "1 read response with 2 bytes, then an empty one\n";
    // The whole of standard output is compared, so any change of order, spacing or wording fails.
    EXPECT_EQ(info.run.out,
              "Bridge 1: serial 0000E100 (vornic-update opens this one)\n"
              "  device:   Emulated, CP2112 HID USB-to-SMBus Bridge, " +
                  EmulatedBridgePath(0) +
                  "\n"
                  "  slot:     1-1\n"
                  "  chip:     part number 0x0C, device version 2\n"
                  "  board:    running firmware 1.4\n"
                  "  latch:    0x8F, variant 2, image DATA1.bin\n"
                  "  image:    DATA1.bin: 1600 bytes, 4 blocks, FW version 1.9\n"
                  "  reports:  input 64, output 64, feature 64 bytes (report descriptor of " +
                  std::to_string(HidReportDescriptor().size()) + " bytes)\n" + read + read + read +
                  "  verdict:  vornic-update would update it from firmware 1.4 to FW version 1.9 with "
                  "DATA1.bin, 4 blocks, taking at least 1.870 s (its pauses alone)\n"
                  "Bridge 2: serial 0000E101\n"
                  "  device:   Emulated, CP2112 HID USB-to-SMBus Bridge, " +
                  EmulatedBridgePath(1) +
                  "\n"
                  "  slot:     2-1\n"
                  "  not opened: in use by another program; nothing was sent to it\n"
                  "  verdict:  vornic-update opens bridge 1, not this one\n");
    // Standard error names only the bridge that could not be opened.
    EXPECT_EQ(info.run.err, "vornic-info: bridge 2 is in use by another program. Wait until it has finished.\n");
    EXPECT_EQ(info.run.status, 3);
}

// Help, version and a bad argument. None of these may touch a bridge.
TEST(Info, UsageHelpAndVersion)
{
    StartFreshUnit(EmulatedUnitConfig{});
    const InfoRun help = RunInfoOn({"--help"});
    EXPECT_EQ(help.run.status, 0);
    // The help text lists the exit statuses; this checks the line for 3.
    EXPECT_NE(help.run.out.find("  3  a bridge could not be opened (in use, no permission, other) or set up\n"),
              std::string::npos);
    const InfoRun version = RunInfoOn({"--version"});
    EXPECT_EQ(version.run.out, "vornic-info " + std::string(VORNIC_VERSION) + "\n");
    const InfoRun wrong = RunInfoOn({"--json", "-x"});
    EXPECT_EQ(wrong.run.status, 1);
    EXPECT_EQ(wrong.run.out, "");
    // rfind from position 0 checks that standard error begins with the error, a blank line, then
    // the usage.
    EXPECT_EQ(wrong.run.err.rfind("vornic-info: unknown argument \"-x\"\n\nUsage: vornic-info", 0), 0u);
    EXPECT_TRUE(EmulatedHostReports().empty()) << "no bridge is opened for these";
}

// A double-clicked exe's window: the run waits for a key; with --json the prompt goes to standard
// error so that standard output stays one JSON document.
TEST(Info, PausesOnlyInAConsoleWindowOfItsOwn)
{
    ScratchFolder folder;
    folder.Write("DATA.bin", MakeImage(600));
    // Only the console flag changes between the two passes; with one console process, the prompt
    // appears only when output is that console.
    for (const bool ours : {false, true}) {
        ConsoleFacts console;
        console.outputIsConsole = ours;
        console.consoleProcesses = 1;
        SetRunConsole(console);
        StartFreshUnit(EmulatedUnitConfig{});
        const InfoRun text = RunInfoOn({}, "\n");
        const InfoRun json = RunInfoOn({"--json"}, "\n");
        // Restores the default console facts so that later tests do not pause.
        SetRunConsole(ConsoleFacts{});
        const std::string prompt = ours ? kPrompt : "";
        // The text run ends its standard output with the prompt, or with nothing when it does not
        // pause.
        EXPECT_EQ(text.run.out.substr(text.run.out.size() - prompt.size()), prompt);
        // In JSON mode standard error holds exactly the prompt and nothing else.
        EXPECT_EQ(json.run.err, prompt);
        // Parsing succeeded and gave status 0, so the prompt did not reach standard output.
        EXPECT_EQ(json.json["status"], 0);
    }
}

TEST(ReportDescriptorLengths, AsWindowsComputesThem)
{
    HidReportLengths lengths;
    const std::vector<uint8_t> chip = HidReportDescriptor();
    // The emulated CP2112 descriptor gives 64 bytes for each report kind, and its full length as
    // the descriptor length.
    ASSERT_TRUE(ReportLengthsFromDescriptor(chip.data(), chip.size(), &lengths));
    EXPECT_EQ(lengths.input, 64u);
    EXPECT_EQ(lengths.output, 64u);
    EXPECT_EQ(lengths.feature, 64u);
    EXPECT_EQ(lengths.descriptorLength, chip.size());

    // No report IDs: 8 input bytes in two fields of 4 x 8 bits (Windows counts the ID byte all the
    // same); a pushed report size of 16 bits popped before the 3-bit output, which pads to a byte.
    const std::vector<uint8_t> plain = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x04, 0x81, 0x02,
                                        0x81, 0x02, 0xA4, 0x75, 0x10, 0xB4, 0x75, 0x01, 0x95, 0x03, 0x91, 0x02, 0xC0};
    // Input is 4 + 4 = 8 data bytes plus the counted ID byte, giving 9. Output is 3 one-bit fields
    // padded to 1 byte plus the ID, giving 2. A report kind with no items stays 0.
    ASSERT_TRUE(ReportLengthsFromDescriptor(plain.data(), plain.size(), &lengths));
    EXPECT_EQ(lengths.input, 9u);
    EXPECT_EQ(lengths.output, 2u);
    EXPECT_EQ(lengths.feature, 0u) << "no feature report";

    // An item whose data runs past the end.
    const std::vector<uint8_t> cut = {0x06, 0x00, 0xFF, 0x26, 0xFF};
    // A descriptor cut short mid-item makes the call return false instead of giving lengths.
    EXPECT_FALSE(ReportLengthsFromDescriptor(cut.data(), cut.size(), &lengths));
}

}  // namespace
