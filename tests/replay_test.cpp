// Runs captured on real stacks (tests/captures), replayed: the program must send what the captured
// program sent and end as it ended.
#include "tests/capture_files.h"
#include "tests/captured_runs.h"
#include "tests/replay_face/replay.h"
#include "tests/scenario_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

namespace {

const RunScenario& ScenarioOf(const CapturedRun& run)
{
    const RunScenario* scenario = FindRunScenario(run.scenario);
    if (scenario == nullptr)
        ADD_FAILURE() << run.folder << ": its note names no scenario of the table";
    static const RunScenario none;
    return scenario != nullptr ? *scenario : none;
}

CapturedRun Load(const std::string& name)
{
    CapturedRun run;
    std::string problem;
    EXPECT_TRUE(LoadCapturedRun(std::string(VORNIC_CAPTURES) + "/" + name, &run, &problem)) << problem;
    return run;
}

TEST(CapturedRuns, EachReplaysToTheOutputAndStatusItWasCapturedWith)
{
    std::set<std::string> builds;
    for (const std::string& folder : CapturedRunFolders()) {
        SCOPED_TRACE(folder);
        CapturedRun captured;
        std::string problem;
        ASSERT_TRUE(LoadCapturedRun(folder, &captured, &problem)) << problem;
        builds.insert(captured.windows ? "windows" : "linux");
        EXPECT_EQ(captured.bridge.serial, "0000E100");
        ReplayedRun replayed;
        EXPECT_EQ(ReplayCapturedRun(captured, &replayed), "");
        // And as the table says a run of the replaying program, the Linux build's, must end (its JSON
        // gives the report descriptor's length, which Windows does not hand out).
        const RunScenario& scenario = ScenarioOf(captured);
        EXPECT_EQ(ScenarioStreamsMismatch(scenario, replayed.run.out, replayed.run.err, replayed.run.status), "");
    }
    EXPECT_EQ(builds, (std::set<std::string>{"linux", "windows"})) << "captures of both builds";
}

// Changes byte `offset` of the `nth` captured answer whose report ID is `id`, in the capture file
// itself, and loads it again.
CapturedRun WithAnswerByte(const CapturedRun& original, uint8_t id, int nth, size_t offset, uint8_t value)
{
    int linkType = 0;
    std::vector<RawPacket> raw;
    EXPECT_TRUE(ReadRawCapture(original.folder + "/bus.pcap", &linkType, &raw));
    std::vector<UsbPacket> packets;
    std::string problem;
    EXPECT_TRUE(ReadUsbCapture(original.folder + "/bus.pcap", &packets, &problem)) << problem;
    for (const ReportExchange& exchange : original.bridge.exchanges) {
        if (exchange.kind != ExchangeKind::InReport || exchange.report[0] != id || nth-- > 0)
            continue;
        RawPacket& packet = raw.at(exchange.packet - 1);
        const size_t data = packet.bytes.size() - packets.at(exchange.packet - 1).data.size();
        packet.bytes.at(data + offset) = value;
        break;
    }
    ScratchFolder folder;
    const std::string path = folder.Path() + "/changed.pcap";
    EXPECT_TRUE(WritePcap(path, linkType, raw));
    CapturedRun changed = original;
    EXPECT_TRUE(ReadUsbCapture(path, &packets, &problem)) << problem;
    EXPECT_TRUE(FindBridgeExchanges(packets, 0, &changed.bridge, &problem)) << problem;
    return changed;
}

TEST(CapturedRuns, OneChangedByteOfAnAnswerTheProgramUsesFailsTheReplayReadably)
{
    const struct {
        const char* capture;
        uint8_t id;
        int nth;
        size_t offset;
        uint8_t value;
        const char* difference;  // the replay's own: empty when the program still sends what was captured
        const char* ending;      // the first difference from how the captured run ended
    } cases[] = {
        // The board's version, in the first read response: the same requests, another version shown.
        {"linux/update-variant1", 0x13, 0, 4, 0x06, "",
         "standard output, line 2: captured \"Current FW version 1.4\", replayed \"Current FW version 1.6\""},
        // S0 of the first transfer status response, busy instead of complete: the program asks again.
        {"windows/slow-reads-empty-responses", 0x16, 0, 1, 0x01,
         "report 5 (capture packet 80): captured interrupt OUT report 12 00 02; came interrupt OUT report 15 01",
         "status: captured 0, replayed 255"},
        // The count of the bootloader probe's read response, 0 instead of 1: the program forces again.
        {"linux/board-in-bootloader", 0x13, 1, 2, 0x00,
         "report 9 (capture packet 94): captured feature report GET 03; came interrupt OUT report 12 00 01",
         "status: captured 0, replayed 255"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capture);
        const CapturedRun original = Load(c.capture);
        ASSERT_EQ(ReplayCapturedRun(original), "");
        const CapturedRun changed = WithAnswerByte(original, c.id, c.nth, c.offset, c.value);
        const ReplayedRun replayed = ReplayScenario(ScenarioOf(changed), changed.bridge);
        EXPECT_EQ(replayed.difference, c.difference);
        EXPECT_EQ(CapturedRunMismatch(changed, replayed.run, false).substr(0, std::string(c.ending).size()), c.ending);
    }
}

TEST(CapturedRuns, TheSameBusReadsAlikeAsPcapPcapngAndUsbPcap)
{
    const CapturedRun original = Load("linux/update-variant1");
    int linkType = 0;
    std::vector<RawPacket> raw;
    ASSERT_TRUE(ReadRawCapture(original.folder + "/bus.pcap", &linkType, &raw));
    EXPECT_EQ(linkType, kLinkUsbLinuxMmapped);
    std::vector<UsbPacket> packets;
    std::string problem;
    ASSERT_TRUE(ReadUsbCapture(original.folder + "/bus.pcap", &packets, &problem)) << problem;

    // The USB monitor's shorter header: the same packets with the last 16 header bytes dropped.
    std::vector<RawPacket> shortHeaders = raw;
    for (RawPacket& packet : shortHeaders)
        packet.bytes.erase(packet.bytes.begin() + 48, packet.bytes.begin() + 64);

    ScratchFolder folder;
    const struct {
        const char* name;
        int linkType;
        std::vector<RawPacket> packets;
        bool pcapng;
    } forms[] = {
        {"the USB monitor's in pcapng", kLinkUsbLinuxMmapped, raw, true},
        {"the USB monitor's short header", kLinkUsbLinux, shortHeaders, false},
        {"USBPcap's in pcap", kLinkUsbPcap, AsUsbPcap(packets), false},
        {"USBPcap's in pcapng", kLinkUsbPcap, AsUsbPcap(packets), true},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        const std::string path = folder.Path() + "/form";
        ASSERT_TRUE(form.pcapng ? WritePcapng(path, form.linkType, form.packets)
                                : WritePcap(path, form.linkType, form.packets));
        std::vector<UsbPacket> read;
        CapturedRun told = original;
        ASSERT_TRUE(ReadUsbCapture(path, &read, &problem)) << problem;
        ASSERT_TRUE(FindBridgeExchanges(read, 0, &told.bridge, &problem)) << problem;
        ASSERT_EQ(told.bridge.exchanges.size(), original.bridge.exchanges.size());
        for (size_t i = 0; i < told.bridge.exchanges.size(); ++i) {
            EXPECT_EQ(told.bridge.exchanges[i].kind, original.bridge.exchanges[i].kind) << i;
            EXPECT_EQ(told.bridge.exchanges[i].report, original.bridge.exchanges[i].report) << i;
        }
        EXPECT_EQ(told.bridge.serial, original.bridge.serial);
        EXPECT_EQ(told.bridge.reportDescriptor, original.bridge.reportDescriptor);
        EXPECT_EQ(ReplayCapturedRun(told), "");
    }
}

TEST(CapturedRuns, ACaptureThatCannotBeReplayedSaysWhy)
{
    const CapturedRun original = Load("linux/update-variant1");
    std::vector<UsbPacket> packets;
    std::string problem;
    ASSERT_TRUE(ReadUsbCapture(original.folder + "/bus.pcap", &packets, &problem));

    // Begun after the plug: no descriptor says which device is the bridge, until its address is named.
    std::vector<UsbPacket> late;
    for (const UsbPacket& packet : packets) {
        if (packet.number >= original.bridge.exchanges.front().packet)
            late.push_back(packet);
    }
    CapturedBridge bridge;
    EXPECT_FALSE(FindBridgeExchanges(late, 0, &bridge, &problem));
    EXPECT_EQ(problem,
              "the capture holds no device descriptor of 10c4:1a22 (it began after the bridge was plugged "
              "in?): name the bridge's device address");
    ASSERT_TRUE(FindBridgeExchanges(late, original.bridge.device, &bridge, &problem)) << problem;
    EXPECT_EQ(bridge.exchanges.size(), original.bridge.exchanges.size());
    EXPECT_FALSE(FindBridgeExchanges(late, 99, &bridge, &problem));
    EXPECT_EQ(problem, "the capture holds no traffic of device 99");

    // A capture of the program cut short: the replayed program goes on past its end.
    CapturedRun cut = original;
    cut.bridge.exchanges.resize(40);
    EXPECT_EQ(
        ReplayScenario(ScenarioOf(cut), cut.bridge).difference,
        "report 39: the capture has ended; came interrupt OUT report 14 50 12 41 10 7b 72 75 6c 67 1e 11 08 03 3a "
        "3d 34 2f 26 d9 d0");
    // A program that stops early: here without its image file, it never sends the capture's update.
    RunScenario withoutImage = ScenarioOf(original);
    withoutImage.imageName.clear();
    EXPECT_EQ(ReplayScenario(withoutImage, original.bridge).difference,
              "the program ended after 6 reports; the capture has 101 more, the first (capture packet 86): interrupt "
              "OUT report 14 78 02 0f 40");

    // Not a capture at all, and a capture of another link type.
    ScratchFolder folder;
    WriteWholeFile(folder.Path() + "/page.html", {'<', 'h', 't', 'm', 'l', '>'});
    EXPECT_FALSE(ReadUsbCapture(folder.Path() + "/page.html", &packets, &problem));
    EXPECT_NE(problem.find("page.html: "), std::string::npos) << problem;
    ASSERT_TRUE(WritePcap(folder.Path() + "/ethernet.pcap", 1, {{0, std::vector<uint8_t>(60, 0)}}));
    EXPECT_FALSE(ReadUsbCapture(folder.Path() + "/ethernet.pcap", &packets, &problem));
    EXPECT_EQ(problem, folder.Path() + "/ethernet.pcap: packet 1: link type 1 is not a USB capture (189, 220 or 249)");
}

// A capture comes from a bench we do not know: every cut of every packet, and random bytes, under every
// link type, either decode or say why, and whatever decodes can be rebuilt into exchanges (the
// sanitizers watch the reads).
TEST(CapturedRuns, CutAndRandomPacketsNeitherCrashNorPass)
{
    const CapturedRun original = Load("windows/update-variant1");
    int linkType = 0;
    std::vector<RawPacket> raw;
    ASSERT_TRUE(ReadRawCapture(original.folder + "/bus.pcap", &linkType, &raw));
    std::vector<UsbPacket> decoded;
    std::string problem;
    ASSERT_TRUE(ReadUsbCapture(original.folder + "/bus.pcap", &decoded, &problem));
    std::vector<std::vector<uint8_t>> inputs;
    const std::vector<RawPacket> usbPcap = AsUsbPcap(decoded);
    inputs.reserve(raw.size() + usbPcap.size() + 2000);
    for (const RawPacket& packet : raw)
        inputs.push_back(packet.bytes);
    for (const RawPacket& packet : usbPcap)
        inputs.push_back(packet.bytes);
    std::mt19937 random(25);
    for (int i = 0; i < 2000; ++i) {
        std::vector<uint8_t> bytes(random() % 160);
        std::generate(bytes.begin(), bytes.end(), [&random] { return static_cast<uint8_t>(random()); });
        inputs.push_back(bytes);
    }
    size_t decodedCount = 0, refused = 0;
    std::vector<UsbPacket> packets;
    for (const std::vector<uint8_t>& input : inputs) {
        for (size_t cut = 0; cut <= input.size(); cut += input.size() > 200 ? 7U : 1U) {
            for (const int type : {kLinkUsbLinux, kLinkUsbLinuxMmapped, kLinkUsbPcap}) {
                // A buffer of exactly the cut's size, so that a read past it is caught.
                const std::vector<uint8_t> bytes(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(cut));
                UsbPacket packet;
                packet.number = packets.size() + 1;
                if (DecodeUsbPacket(type, bytes.data(), bytes.size(), &packet, &problem)) {
                    ++decodedCount;
                    packets.push_back(std::move(packet));
                } else {
                    ++refused;
                    EXPECT_FALSE(problem.empty());
                }
            }
        }
    }
    EXPECT_GT(decodedCount, 0U);
    EXPECT_GT(refused, 0U);
    CapturedBridge bridge;
    FindBridgeExchanges(packets, 0, &bridge, &problem);
    FindBridgeExchanges(packets, 1, &bridge, &problem);
}

TEST(CapturedRuns, OnlyTheBytesTheBridgeActsOnAreCompared)
{
    const struct {
        std::vector<uint8_t> report;
        size_t acted;
    } cases[] = {
        {{0x11, 0xF0, 0x00, 0x02, 0x01, 0x04, 0x00, 0x00}, 6},  // address read: one register byte
        {{0x12, 0x00, 0x02, 0x00, 0x00}, 3},                    // forced read: the count
        {{0x14, 0xF0, 0x02, 0x41, 0x42, 0x00, 0x00}, 5},        // data write: two data bytes
        {{0x15, 0x01, 0x00, 0x00}, 2},
        {{0x17, 0x01, 0x00}, 2},
        {{0x10, 0xF0, 0x00, 0x02, 0x00}, 4},
        {std::vector<uint8_t>(64, 0x06), 14},  // SMBus configuration
        {{0x04, 0x8F, 0x00, 0x00}, 2},         // a report the tool never sends: all but padding
        {{0x14, 0xF0}, 2},                     // cut short: what there is
    };
    for (const auto& c : cases)
        EXPECT_EQ(ActedOnLength(c.report.data(), c.report.size()), c.acted) << int(c.report[0]);
}

}  // namespace
