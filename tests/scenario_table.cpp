#include "tests/scenario_table.h"

#include "app/command_line.h"

#include "emulator/hidapi_face/hidapi_emulated.h"
#include "emulator/report_descriptor.h"
#include "tests/test_support.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>

namespace {

const std::string kBannerThenPrompt = std::string(kBanner) + kPrompt;

std::string Success(const std::string& found, const std::string& info, unsigned version,
                    const std::vector<unsigned>& figures)
{
    const std::string v = "1." + std::to_string(version);
    return std::string(kBanner) + found + info + "Updating to FW version " + v + "\n" + kWarning +
           ProgressLines(figures) + "Updated succesfully to FW version " + v + "\n\n" + kReboot + kPrompt;
}

// What a browser saves under the image's name when the download link has expired.
std::vector<uint8_t> WebPage()
{
    const std::string html =
        "<!DOCTYPE html>\r\n<html><head><title>Link expired</title></head>\r\n"
        "<body><h1>This download link has expired.</h1></body></html>\r\n";
    return std::vector<uint8_t>(html.begin(), html.end());
}

// A readme that Notepad saved as "ANSI" (Windows-1252): "ä", "ö", "ü", "ß" and "–" one byte each.
std::vector<uint8_t> CodePageReadme()
{
    const std::string readme =
        "Firmware 1.5 f\xFCr die Gr\xF6\xDF"
        "e M \x96 bitte DATA.bin neben das Programm kopieren.\r\n"
        "\xC4nderungen: schnellerer Start, weniger Strom.\r\n";
    return std::vector<uint8_t>(readme.begin(), readme.end());
}

// A readme in Russian that Notepad saved as "ANSI" (Windows-1251): long enough (512 bytes and more)
// to be told by its bytes alone, none of which binary data alone holds.
std::vector<uint8_t> LongCodePageReadme()
{
    const std::string readme =
        "\xCE\xE1\xED\xEE\xE2\xEB\xE5\xED\xE8\xE5 \xEF\xF0\xEE\xF8\xE8\xE2\xEA\xE8 1.5\r\n"
        "\xD1\xEA\xEE\xEF\xE8\xF0\xF3\xE9\xF2\xE5 DATA.bin \xE8 DATA1.bin \xE2 "
        "\xEF\xE0\xEF\xEA\xF3 \xEF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xFB.\r\n"
        "\xCF\xEE\xE4\xEA\xEB\xFE\xF7\xE8\xF2\xE5 \xF3\xF1\xF2\xF0\xEE\xE9\xF1\xF2\xE2\xEE, "
        "\xE2\xEA\xEB\xFE\xF7\xE8\xF2\xE5 \xE5\xE3\xEE \xE8 \xE7\xE0\xEF\xF3\xF1\xF2\xE8\xF2\xE5 "
        "\xEF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xF3.\r\n"
        "\xCD\xE5 \xEE\xF2\xEA\xEB\xFE\xF7\xE0\xE9\xF2\xE5 \xEA\xE0\xE1\xE5\xEB\xFC \xE2\xEE "
        "\xE2\xF0\xE5\xEC\xFF \xEE\xE1\xED\xEE\xE2\xEB\xE5\xED\xE8\xFF.\r\n"
        "\xCF\xEE\xF1\xEB\xE5 \xEE\xE1\xED\xEE\xE2\xEB\xE5\xED\xE8\xFF "
        "\xE2\xFB\xEA\xEB\xFE\xF7\xE8\xF2\xE5 \xE8 \xF1\xED\xEE\xE2\xE0 "
        "\xE2\xEA\xEB\xFE\xF7\xE8\xF2\xE5 \xEF\xE8\xF2\xE0\xED\xE8\xE5.\r\n"
        "\xC5\xF1\xEB\xE8 \xE2\xEE\xE7\xED\xE8\xEA\xED\xF3\xF2 \xE2\xEE\xEF\xF0\xEE\xF1\xFB, "
        "\xEE\xE1\xF0\xE0\xF2\xE8\xF2\xE5\xF1\xFC \xEA \xEF\xF0\xEE\xE4\xE0\xE2\xF6\xF3.\r\n"
        "\xC8\xE7\xEC\xE5\xED\xE5\xED\xE8\xFF \xE2 \xFD\xF2\xEE\xE9 \xE2\xE5\xF0\xF1\xE8\xE8:\r\n"
        "- \xEF\xEB\xE0\xF2\xE0 \xE1\xFB\xF1\xF2\xF0\xE5\xE5 "
        "\xE7\xE0\xEF\xF3\xF1\xEA\xE0\xE5\xF2\xF1\xFF \xEF\xEE\xF1\xEB\xE5 "
        "\xE2\xFB\xEA\xEB\xFE\xF7\xE5\xED\xE8\xFF \xEF\xE8\xF2\xE0\xED\xE8\xFF;\r\n"
        "- \xE2\xE5\xED\xF2\xE8\xEB\xFF\xF2\xEE\xF0 \xE1\xEE\xEB\xFC\xF8\xE5 \xED\xE5 "
        "\xF0\xE0\xE1\xEE\xF2\xE0\xE5\xF2 \xEF\xEE\xF1\xEB\xE5 "
        "\xEE\xF2\xEA\xEB\xFE\xF7\xE5\xED\xE8\xFF;\r\n"
        "- \xE8\xF1\xEF\xF0\xE0\xE2\xEB\xE5\xED\xFB \xEC\xE5\xEB\xEA\xE8\xE5 "
        "\xEE\xF8\xE8\xE1\xEA\xE8 \xE8 \xF3\xEB\xF3\xF7\xF8\xE5\xED\xE0 "
        "\xED\xE0\xE4\xB8\xE6\xED\xEE\xF1\xF2\xFC.\r\n"
        "\xD1\xEE\xF5\xF0\xE0\xED\xE8\xF2\xE5 \xFD\xF2\xEE\xF2 \xF4\xE0\xE9\xEB "
        "\xE2\xEC\xE5\xF1\xF2\xE5 \xF1 \xEF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xEE\xE9 \xE8 "
        "\xEE\xE1\xF0\xE0\xE7\xE0\xEC\xE8 \xEF\xF0\xEE\xF8\xE8\xE2\xEA\xE8.\r\n"
        "\xCD\xE5 \xEF\xE5\xF0\xE5\xE8\xEC\xE5\xED\xEE\xE2\xFB\xE2\xE0\xE9\xF2\xE5 "
        "\xF4\xE0\xE9\xEB\xFB DATA.bin \xE8 DATA1.bin.\r\n";
    return std::vector<uint8_t>(readme.begin(), readme.end());
}

// A photo saved under the image's name: a JPEG whose first segment is its quantisation table, as
// some cameras write it (the segment cut short: the rule looks no further than the next marker).
std::vector<uint8_t> Photo()
{
    std::vector<uint8_t> bytes = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
    for (uint8_t q = 1; q <= 64; ++q)
        bytes.push_back(q);
    const std::vector<uint8_t> frame = {0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x10, 0x03};
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    return bytes;
}

// Firmware in a UF2 container, as a board with a UF2 bootloader takes it: one 512-byte block with
// its magics around 256 bytes of an image.
std::vector<uint8_t> Uf2Container()
{
    std::vector<uint8_t> block(512, 0x00);
    const uint32_t words[] = {0x0A324655, 0x9E5D5157, 0x00002000, 0x10000000, 256, 0, 1, 0xE48BFF56};
    for (size_t w = 0; w < 8; ++w)
        for (size_t k = 0; k < 4; ++k)
            block[4 * w + k] = static_cast<uint8_t>(words[w] >> (8 * k));
    for (size_t i = 0; i < 256; ++i)
        block[32 + i] = static_cast<uint8_t>(i * 7 + 5);
    const uint8_t end[] = {0x30, 0x6F, 0xB1, 0x0A};
    std::copy(end, end + 4, block.begin() + 508);
    return block;
}

// A readme written as wide characters straight to a file: UTF-16 LE, no byte-order mark, 512 bytes
// and more (shorter wide text without its mark is written).
std::vector<uint8_t> UnmarkedUtf16Readme()
{
    const std::string readme =
        "Firmware update for the unit\r\n"
        "Copy DATA.bin and DATA1.bin beside the tool.\r\nPlug the unit in and switch it on.\r\n"
        "Then run the tool again, and do not pull the cable while it runs.\r\n"
        "When the tool says so, switch the unit off and on again.\r\n"
        "If it does not start, ask for help and keep the unit as it is.\r\n";
    std::vector<uint8_t> bytes;
    for (const char c : readme) {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(0);
    }
    return bytes;
}

// vornic-info's rows: what the bench will look at. Field by field; the board is never written.
RunScenario InfoScenario(const std::string& name, const UnitSettings& unit, const std::string& imageName,
                         size_t imageSize, uint8_t versionByte, int status, bool onWindows,
                         const std::vector<JsonField>& json)
{
    RunScenario scenario;
    scenario.name = name;
    scenario.board = unit.board;
    scenario.version = unit.version;
    scenario.latch = unit.latch;
    scenario.faults = unit.faults;
    scenario.imageName = imageName;
    scenario.imageSize = imageSize;
    scenario.versionByte = versionByte;
    scenario.status = status;
    scenario.onWindows = onWindows;
    scenario.infoArguments = "--json";
    scenario.json = json;
    return scenario;
}

// The fields of bridge `at` ("0", or "serial=..." where the order may differ) that every listing of
// an emulated bridge holds.
std::vector<JsonField> ListedBridge(const std::string& at, const std::string& serial, const std::string& slot)
{
    const std::string b = "/bridges/" + at;
    return {{b + "/path", "<string>"},
            {b + "/serial", serial},
            // The port of its own controller (one per bridge, as in the test machine). Windows names
            // the port by a location path where it can, and by the device path where it cannot (Wine).
            {b + "/slot", "\"" + slot + "\"", "<string>"},
            {b + "/slotIsDevicePath", "false", "<any>"},
            // Wine's hidraw back end does not read the device's own strings: it names the maker
            // "hidraw", and the product after the kernel's HID name.
            {b + "/manufacturer", "\"Emulated\"", "<string>"},
            {b + "/product", "\"CP2112 HID USB-to-SMBus Bridge\"", "<string>"}};
}

std::vector<JsonField> Joined(const std::vector<std::vector<JsonField>>& parts)
{
    std::vector<JsonField> all;
    for (const std::vector<JsonField>& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

void AddInfoScenarios(std::vector<RunScenario>& s)
{
    const std::vector<JsonField> program = {{"/program", "\"vornic-info\""}, {"/version", "<string>"}};
    const std::vector<JsonField> chip = {
        {"/open", "\"ok\""}, {"/partNumber", "12"}, {"/deviceVersion", "2"}, {"/configured", "true"}};
    const auto at = [](const std::string& bridge, std::vector<JsonField> fields) {
        for (JsonField& field : fields)
            field.pointer = "/bridges/" + bridge + field.pointer;
        return fields;
    };
    const std::string descriptor = std::to_string(HidReportDescriptor().size());

    RunScenario running = InfoScenario(
        "info-running", {}, "DATA.bin", 1124, 5, 0, true,
        Joined({program,
                {{"/status", "0"}, {"/updaterBridge", "1"}},
                ListedBridge("0", "\"0000E100\"", "1-1"),
                at("0", chip),
                at("0", {{"/updaterOpens", "true"},
                         {"/board", "\"running\""},
                         {"/firmware", "\"1.4\""},
                         {"/latch", "0"},
                         {"/variant", "1"},
                         {"/image", R"({"file": "DATA.bin", "present": true, "size": 1124, "blocks": 3,
                                       "versionByte": 5, "version": "1.5", "problem": null, "looksLike": null})"},
                         {"/verdict", R"({"action": "update", "line": null, "cause": null, "fromFirmware": "1.4",
                                         "toFirmware": "1.5", "file": "DATA.bin", "blocks": 3, "pausesMs": 1655})"},
                         {"/timing/inputReportLength", "64"},
                         {"/timing/outputReportLength", "64"},
                         {"/timing/featureReportLength", "64"},
                         // Windows computes the lengths itself and does not show the descriptor.
                         {"/timing/reportDescriptorLength", descriptor, "null"},
                         {"/timing/reads/0/address", "120"},
                         {"/timing/reads/0/register", "4"},
                         {"/timing/reads/0/ok", "true"},
                         {"/timing/reads/0/transferFailed", "false"},
                         {"/timing/reads/0/notBusyAfterUs", "<number>"},
                         {"/timing/reads/0/busyStatusResponses", "<number>"},
                         {"/timing/reads/0/readResponses", "1"},
                         {"/timing/reads/0/bytesReceived", "2"},
                         {"/timing/reads/0/emptyResponseAfter", "false"},
                         {"/timing/reads/2/ok", "true"}})}));
    running.infoArguments = "--json --timing";
    s.push_back(running);

    // The updater would stop on each of these units, before writing: status 4, the line it would print
    // and the cause met.
    const auto stopsWith = [](const std::string& line, const std::string& cause) {
        return JsonField{"/verdict", R"({"action": "stop", "line": ")" + line + R"(", "cause": ")" + cause +
                                         R"(", "fromFirmware": null, "toFirmware": null, "file": null, "blocks": null,
                                         "pausesMs": null})"};
    };
    s.push_back(InfoScenario(
        "info-bootloader", {"bootloader", "", "0x8F", ""}, "DATA.bin", 700, 7, 4, true,
        Joined({program,
                {{"/status", "4"}, stopsWith("ERROR: Update file not found.", "image-not-found")},
                ListedBridge("0", "\"0000E100\"", "1-1"),
                at("0", chip),
                at("0", {{"/board", "\"bootloader\""},
                         {"/firmware", "null"},
                         {"/latch", "143"},
                         {"/variant", "2"},
                         {"/image", R"({"file": "DATA1.bin", "present": false, "size": null, "blocks": null,
                                       "versionByte": null, "version": null, "problem": "not-found",
                                       "looksLike": null})"}})})));

    s.push_back(
        InfoScenario("info-board-not-answering", {"absent", "", "", ""}, "DATA.bin", 700, 7, 4, true,
                     Joined({program,
                             {{"/status", "4"},
                              stopsWith("Cannot connect to the VORNIC. Make sure to connect power cable and USB cable",
                                        "not-acknowledged")},
                             ListedBridge("0", "\"0000E100\"", "1-1"),
                             at("0", chip),
                             at("0", {{"/board", "\"not-answering\""}, {"/image/version", "\"1.7\""}})})));

    RunScenario page = InfoScenario(
        "info-refused-image", {}, "DATA.bin", 0, 0, 4, true,
        Joined({program,
                {{"/status", "4"}, stopsWith("ERROR: Update file is not a firmware image.", "image-not-firmware")},
                ListedBridge("0", "\"0000E100\"", "1-1"),
                at("0", chip),
                at("0", {{"/board", "\"running\""},
                         {"/image", R"({"file": "DATA.bin", "present": true, "size": null, "blocks": null,
                                       "versionByte": null, "version": null, "problem": "not-firmware",
                                       "looksLike": "an HTML page"})"}})}));
    page.imageBytes = WebPage();
    s.push_back(page);

    s.push_back(InfoScenario(
        "info-no-bridge", {"", "", "", "no-bridge"}, "", 0, 0, 2, true,
        Joined({program,
                {{"/status", "2"},
                 {"/updaterBridge", "null"},
                 {"/bridges", "[]"},
                 stopsWith("ERROR: Could not open device. Make sure unit is powered on and USB cable is connected",
                           "no-bridge")}})));

    // Two units told apart by their serial numbers. Which comes first is the system's listing order:
    // pinned on Linux (sysfs), not under Wine.
    RunScenario two =
        InfoScenario("info-two-units", {"", "2.17", "0x8F", ""}, "DATA1.bin", 700, 7, 0, true,
                     Joined({program,
                             {{"/status", "0"}, {"/updaterBridge", "1", "<any>"}, {"/bridges/1/number", "2"}},
                             ListedBridge("serial=0000E100", "\"0000E100\"", "1-1"),
                             ListedBridge("serial=0000E101", "\"0000E101\"", "2-1"),
                             at("serial=0000E100", chip),
                             at("serial=0000E101", chip),
                             at("serial=0000E100", {{"/updaterOpens", "true", "<any>"},
                                                    {"/board", "\"running\""},
                                                    {"/firmware", "\"2.17\""},
                                                    {"/latch", "143"},
                                                    {"/image/file", "\"DATA1.bin\""},
                                                    {"/image/size", "700"}}),
                             at("serial=0000E101", {{"/updaterOpens", "false", "<any>"},
                                                    {"/board", "\"bootloader\""},
                                                    {"/latch", "143"},
                                                    {"/image/file", "\"DATA1.bin\""},
                                                    {"/image/size", "700"}}),
                             // Whichever the updater opens, it would update it; the other one it leaves alone.
                             {{"/verdict/action", "\"update\""}, {"/verdict/toFirmware", "\"1.7\""}},
                             at("serial=0000E101", {{"/verdict/action", "\"none\"", "<any>"}})}));
    two.twoUnits = true;
    two.secondUnit = {"bootloader", "", "0x8F", ""};
    s.push_back(two);

    s.push_back(InfoScenario(
        "info-serial-less-bridge-first", {"", "", "", "no-serial-first"}, "DATA.bin", 400, 3, 0, false,
        Joined({program,
                {{"/status", "0"}, {"/updaterBridge", "2"}},
                ListedBridge("0", "null", "1-1"),
                ListedBridge("1", "\"0000E101\"", "2-1"),
                at("0", {{"/updaterOpens", "false"}, {"/open", "\"ok\""}}),
                at("1", {{"/updaterOpens", "true"}, {"/board", "\"running\""}, {"/image/size", "400"}})})));

    RunScenario denied =
        InfoScenario("info-without-permission", {"", "", "", "access-denied"}, "DATA.bin", 400, 3, 3, false,
                     Joined({program,
                             {{"/status", "3"}},
                             ListedBridge("0", "\"0000E100\"", "1-1"),
                             at("0", {{"/open", "\"denied\""},
                                      {"/partNumber", "null"},
                                      {"/configured", "null"},
                                      {"/board", "null"},
                                      {"/image", "null"}})}));
    denied.err = "vornic-info: bridge 1 " + kInfoNoPermission;
    denied.unprivileged = true;
    s.push_back(denied);
}

std::vector<RunScenario> MakeScenarios()
{
    const std::string running = "Current FW version 1.4\n";
    const std::string v1 = "INFO: VORNIC VER1 UPDATER\n";
    const std::string v2 = "INFO: VORNIC VER2 UPDATER\n";
    // Small images keep the real-time runs short: the pauses alone are 1 s + 215 ms a block.
    std::vector<RunScenario> s;
    s.push_back({"update-variant1", "", "", "", "", "DATA.bin", 1124, 5, Success(running, v1, 5, {0, 33, 67}), "", 0,
                 1536, true});
    s.push_back({"update-variant2", "", "2.17", "0x8F", "", "DATA1.bin", 1600, 9,
                 Success("Current FW version 2.17\n", v2, 9, {0, 25, 50, 75}), "", 0, 2048, true});
    // Two double-clicks: the second copy finds the bridge claimed while the first writes the board.
    // 32 blocks keep the first one writing for 8 s after EnterBootloader: time enough for a second
    // program to start, even under Wine in the test machine.
    std::vector<unsigned> figures;
    for (unsigned block = 0; block < 32; ++block)
        figures.push_back(static_cast<unsigned>(std::floor(block * 3.125 + 0.5)));
    RunScenario twoCopies{"two-copies-variant1",
                          "",
                          "",
                          "",
                          "",
                          "DATA.bin",
                          16000,
                          5,
                          Success(running, v1, 5, figures),
                          "",
                          0,
                          16384,
                          true};
    twoCopies.secondCopy = true;
    twoCopies.secondOut = kBannerThenPrompt;
    twoCopies.secondErr = "ERROR: The unit is in use by another program. Wait until it has finished.\r\n";
    twoCopies.secondStatus = 255;
    s.push_back(twoCopies);
    s.push_back({"board-in-bootloader", "bootloader", "", "", "", "DATA.bin", 700, 7,
                 Success("Already in bootloader\r\n", v1, 7, {0, 50}), "", 0, 1024, true});
    s.push_back({"board-absent", "absent", "", "", "", "DATA.bin", 700, 7, kBannerThenPrompt,
                 "Cannot connect to the VORNIC. Make sure to connect power cable and USB cable\n", 255, 0, true});
    // A chip that hands each answer over 600 ms after it has it: the version read's second status
    // response would come 1200 ms after the request, past the read's 1000 ms deadline. The run gives
    // the read up there and probes the bootloader, which a running board does not answer. Its captures
    // replay only on the time they were taken on.
    s.push_back({"late-answers-600ms", "", "", "", "late-answers=600", "DATA.bin", 700, 7, kBannerThenPrompt,
                 "Cannot connect to the VORNIC. Make sure to connect power cable and USB cable\n", 255, 0, true});
    // A busy PC that stops the program for 1.5 s as the chip's first status response comes. That
    // response says busy (the board holds the clock 20 ms) and comes 300 ms late, so that the test
    // machine's stop falls while the program waits for it. Once the program runs again its read's
    // deadline has passed: it gives the read up without asking again and probes the bootloader. A
    // replay whose clock kept its own time would ask again: its capture replays only on the
    // capture's time.
    s.push_back({"host-stalled-1500ms", "", "", "", "stretch-reads=20,late-answers=300,host-stall=1500", "DATA.bin",
                 700, 7, kBannerThenPrompt,
                 "Cannot connect to the VORNIC. Make sure to connect power cable and USB cable\n", 255, 0, false});
    s.push_back({"image-missing", "", "", "0x8F", "", "DATA.bin", 700, 7, std::string(kBanner) + running + v2 + kPrompt,
                 "ERROR: Update file not found.\n", 255, 0, false});
    s.push_back(
        {"no-bridge", "", "", "", "no-bridge", "DATA.bin", 700, 7, kBannerThenPrompt, kOpenError, 255, 0, false});
    s.push_back({"serial-less-bridge-first", "", "", "", "no-serial-first", "DATA.bin", 400, 3,
                 Success(running, v1, 3, {0}), "", 0, 512, false});
    // The cable goes at data write 40: EnterBootloader, block 0 (index and 32 chunks), then block 1's
    // index and its first four chunks are taken.
    s.push_back({"unplugged-in-block-1", "", "", "", "pull-cable-at=40", "DATA.bin", 1124, 5,
                 std::string(kBanner) + running + v1 + "Updating to FW version 1.5\n" + kWarning + ProgressLines({0}),
                 "ERROR: Could not ISP_Update.\r\nERROR: Could not exit the bootloader mode.\r\n", 255, 512 + 4 * 16,
                 true});
    s.push_back({"bridge-refuses-configuration", "", "", "", "config-refused", "DATA.bin", 700, 7, kBannerThenPrompt,
                 "ERROR: Could not configure device.\r\n", 255, 0, false});
    s.push_back({"latch-unreadable", "", "", "", "latch-unreadable", "DATA.bin", 700, 7,
                 std::string(kBanner) + running + kPrompt,
                 "ERROR: Could not read the board variant from the bridge.\r\n", 255, 0, false});
    // Boards that hold each read answer for 3 and for 11 ms: the tool asks for the status until the
    // chip has the bytes.
    s.push_back({"slow-reads-3ms", "", "", "", "stretch-reads=3", "DATA.bin", 1124, 5,
                 Success(running, v1, 5, {0, 33, 67}), "", 0, 1536, true});
    s.push_back({"slow-reads-11ms-in-bootloader", "bootloader", "", "0x8F", "stretch-reads=11", "DATA1.bin", 1300, 8,
                 Success("Already in bootloader\r\n", v2, 8, {0, 33, 67}), "", 0, 1536, true});
    // A chip that answers the first two forced reads of each read with no data: the tool must force
    // again for what is missing, whatever the timing of the stacks between them.
    s.push_back({"slow-reads-empty-responses", "", "", "", "empty-read-responses=2,stretch-reads=3", "DATA.bin", 600, 4,
                 Success(running, v1, 4, {0, 50}), "", 0, 1024, true});
    s.push_back({"reads-in-one-byte-pieces", "", "", "", "split-reads", "DATA.bin", 400, 3,
                 Success(running, v1, 3, {0}), "", 0, 512, false});
    // What is certainly no firmware never reaches the board: a browser's page for an expired link,
    // an image compressed and never unpacked (gzip -9n of 2048 erased bytes), a short readme saved
    // in the PC's code page (Windows-1252) and a long one (Windows-1251), a web server's whole
    // answer for a missing file, a dump of erased flash, a readme in UTF-16 without its byte-order
    // mark, a photo, and firmware in a UF2 container.
    const auto refused = [&running, &v1](const char* name, const std::vector<uint8_t>& bytes) {
        RunScenario scenario;
        scenario.name = name;
        scenario.imageName = "DATA.bin";
        scenario.imageBytes = bytes;
        scenario.out = std::string(kBanner) + running + v1 + kPrompt;
        scenario.err = "ERROR: Update file is not a firmware image.\r\n";
        scenario.status = 255;
        scenario.onWindows = true;
        return scenario;
    };
    s.push_back(refused("refused-web-page", WebPage()));
    s.push_back(
        refused("refused-gzip-archive", {0x1F, 0x8B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03, 0xFB, 0xFF,
                                         0x7F, 0x14, 0x8C, 0x82, 0x51, 0x30, 0x0A, 0x46, 0xC1, 0x28, 0x18, 0x05,
                                         0x23, 0x0D, 0x00, 0x00, 0x7F, 0xD1, 0x55, 0x3F, 0x00, 0x08, 0x00, 0x00}));
    s.push_back(refused("refused-code-page-text", CodePageReadme()));
    s.push_back(refused("refused-long-code-page-text", LongCodePageReadme()));
    s.push_back(
        refused("refused-short-message", {'4', '0', '4', ':', ' ', 'N', 'o', 't', ' ', 'F', 'o', 'u', 'n', 'd'}));
    s.push_back(refused("refused-blank-fill", std::vector<uint8_t>(2048, 0xFF)));
    s.push_back(refused("refused-unmarked-utf16", UnmarkedUtf16Readme()));
    s.push_back(refused("refused-photo", Photo()));
    s.push_back(refused("refused-uf2-container", Uf2Container()));
    // The largest image a board takes, 255 blocks of random bytes (a fixed seed), through the real
    // stacks at full length: the pacing holds for the whole run and the flash matches whole.
    std::vector<uint8_t> full(kFlashSize);
    std::mt19937 random(20261212);
    std::generate(full.begin(), full.end(), [&random] { return static_cast<uint8_t>(random()); });
    full[0] = 6;
    std::vector<unsigned> fullFigures;
    for (unsigned block = 0; block < 255; ++block)
        fullFigures.push_back(static_cast<unsigned>(std::floor(block * 100.0 / 255 + 0.5)));
    RunScenario fullSize{
        "update-full-size", "",  "", "", "", "DATA.bin", full.size(), 6, Success(running, v1, 6, fullFigures), "", 0,
        full.size(),        true};
    fullSize.imageBytes = full;
    fullSize.measured = true;
    s.push_back(fullSize);
    // Asking for help answers without looking for the bridge, whatever the unit and the image.
    RunScenario help{"help", "", "", "", "", "DATA.bin", 1124, 5, kUpdaterUsage, "", 0, 0, true};
    help.arguments = "--help";
    s.push_back(help);
    AddInfoScenarios(s);
    return s;
}

}  // namespace

const std::vector<RunScenario>& RunScenarios()
{
    static const std::vector<RunScenario> scenarios = MakeScenarios();
    return scenarios;
}

const RunScenario* FindRunScenario(const std::string& name)
{
    for (const RunScenario& scenario : RunScenarios()) {
        if (scenario.name == name)
            return &scenario;
    }
    return nullptr;
}

std::vector<uint8_t> ScenarioImage(const RunScenario& scenario)
{
    return scenario.imageBytes.empty() ? MakeImage(scenario.imageSize, scenario.versionByte) : scenario.imageBytes;
}

std::vector<std::string> ArgumentWords(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

bool IsInfoScenario(const RunScenario& scenario)
{
    return !scenario.infoArguments.empty();
}

UnitSettings ScenarioUnit(const RunScenario& scenario)
{
    return {scenario.board, scenario.version, scenario.latch, scenario.faults};
}

int ScenarioBridges(const RunScenario& scenario)
{
    if (scenario.twoUnits)
        return 2;
    if (scenario.faults.find("no-bridge") != std::string::npos)
        return 0;
    return scenario.faults.find("no-serial-first") != std::string::npos ? 2 : 1;
}
