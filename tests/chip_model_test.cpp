// The emulated chip's timing, driven report by report on the virtual clock with no USB frames in
// between: how long a transfer keeps the bus, what the status says meanwhile, what a forced read
// brings, and what becomes of a request that arrives while the chip is busy.
#include "clock/device_time.h"
#include "clock/virtual_clock.h"
#include "emulator/emulated_unit.h"
#include "hidsmbus/cp2112_reports.h"

#include <gtest/gtest.h>

namespace {

using namespace cp2112;

struct TransferStatus {
    uint8_t s0 = 0xFF;
    uint8_t s1 = 0xFF;
    uint16_t bytesRead = 0;
};

struct ReadResponse {
    uint8_t s0 = 0xFF;
    std::vector<uint8_t> data;
};

class ChipModelTest : public ::testing::Test {
protected:
    // A fresh unit set up as the tool sets it: 50 kHz, 2 retries, SCL-low time-out on or off.
    void Start(const EmulatedUnitConfig& config, bool sclLowTimeout = true)
    {
        VirtualClockReset();
        EmulatedUnitStart(unit_, config);
        uint8_t settings[] = {0x06, 0x00, 0x00, 0xC3, 0x50, 0x02,
                              0x00, 0x03, 0xE8, 0x03, 0xE8, static_cast<uint8_t>(sclLowTimeout),
                              0x00, 0x02};
        ASSERT_EQ(ChipSetFeature(unit_.chip, settings, sizeof settings), static_cast<int>(sizeof settings));
        start_ = NowUs();
    }

    void At(uint64_t us) { PassDeviceTimeUs(start_ + us - NowUs()); }

    void Send(std::vector<uint8_t> report)
    {
        report.resize(kReportSize, 0);
        ASSERT_EQ(ChipTakeOutReport(unit_.chip, unit_.board, report.data(), report.size()),
                  static_cast<int>(kReportSize));
    }

    void ReadRequest(uint8_t address, uint8_t count, uint8_t reg) { Send({kAddressRead, address, 0, count, 1, reg}); }

    TransferStatus StatusAt(uint64_t us)
    {
        At(us);
        Send({kTransferStatusRequest, 0x01});
        std::vector<uint8_t> in = NextIn();
        EXPECT_EQ(in[0], kTransferStatusResponse);
        return {in[1], in[2], GetBigEndian16(&in[5])};
    }

    // Every read response one forced read brings, with nothing else left queued.
    std::vector<ReadResponse> ForceReadAt(uint64_t us, uint8_t count)
    {
        At(us);
        Send({kForceReadResponse, 0, count});
        std::vector<ReadResponse> responses;
        for (std::vector<uint8_t> in = NextIn(); !in.empty(); in = NextIn()) {
            EXPECT_EQ(in[0], kReadResponse);
            responses.push_back({in[1], std::vector<uint8_t>(in.begin() + 3, in.begin() + 3 + in[2])});
        }
        return responses;
    }

    std::vector<uint8_t> NextIn()
    {
        std::vector<uint8_t> report(kReportSize);
        const int got = ChipGiveInReport(unit_.chip, report.data(), report.size(), 0);
        report.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return report;
    }

    EmulatedUnit unit_;
    uint64_t start_ = 0;
};

// At 50 kHz a bit is 20 us and a byte 9 bits. A 2-byte register read: start, address, register,
// repeated start, address (29 bits, 580 us), two bytes (360 us), stop (20 us): 960 us.
TEST_F(ChipModelTest, AReadKeepsTheBusForItsBitTimesAndTheStatusFollowsIt)
{
    Start({});
    ReadRequest(0x78, 2, 0x04);
    const struct {
        uint64_t at;
        uint8_t s0, s1;
        uint16_t bytes;
    } expected[] = {
        {100, kS0Busy, 0, 0},  // address acknowledged, register going out
        {759, kS0Busy, 2, 0},  // reading, the first byte not yet in
        {760, kS0Busy, 2, 1},  // the first byte arrived at 580 + 180 us
        {940, kS0Busy, 2, 2},  // both bytes in, the stop still to come
        {960, kS0Complete, 5, 2},
    };
    for (const auto& e : expected) {
        const TransferStatus status = StatusAt(e.at);
        EXPECT_EQ(status.s0, e.s0) << "at " << e.at << " us";
        EXPECT_EQ(status.s1, e.s1) << "at " << e.at << " us";
        EXPECT_EQ(status.bytesRead, e.bytes) << "at " << e.at << " us";
    }
}

TEST_F(ChipModelTest, AnAddressNobodyAcknowledgesIsRetriedThenFails)
{
    Start({});  // a running board: nobody at 0x50
    ReadRequest(0x50, 1, 0x8A);
    // Three tries (two retries) of start, address and stop: 3 x 11 bits = 660 us.
    const TransferStatus retrying = StatusAt(650);
    EXPECT_EQ(retrying.s0, kS0Busy);
    EXPECT_EQ(retrying.s1, 1);
    const TransferStatus failed = StatusAt(660);
    EXPECT_EQ(failed.s0, kS0Failed);
    EXPECT_EQ(failed.s1, 0);
    const std::vector<ReadResponse> answer = ForceReadAt(700, 1);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].s0, kS0Failed);
    EXPECT_TRUE(answer[0].data.empty());
}

TEST_F(ChipModelTest, AForcedReadBringsOneResponseWithTheBytesArrivedSoFar)
{
    EmulatedUnitConfig slow;
    slow.readByteStretchMs = 2;  // each byte comes 2 ms after the one before
    slow.versionMajor = 7;
    slow.versionMinor = 9;
    slow.trailingEmptyResponse = true;
    Start(slow);
    ReadRequest(0x78, 2, 0x04);
    // Bytes arrive at 580 + 2000 + 180 = 2760 us and 2760 + 2180 = 4940 us; the bus is free at 4960.
    EXPECT_TRUE(ForceReadAt(1000, 2).at(0).data.empty());
    const std::vector<ReadResponse> first = ForceReadAt(3000, 2);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].s0, kS0Busy);
    EXPECT_EQ(first[0].data, std::vector<uint8_t>{7});
    // The rest after the transfer, then the chip's empty response after a read's last data.
    const std::vector<ReadResponse> rest = ForceReadAt(5000, 1);
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0].s0, kS0Idle);
    EXPECT_EQ(rest[0].data, std::vector<uint8_t>{9});
    EXPECT_TRUE(rest[1].data.empty());
}

// Once every byte is in, each forced read still brings exactly one read response, at most a piece:
// the host forces again for the rest. Several responses to one forced read would hide that round trip.
TEST_F(ChipModelTest, AForcedReadAfterTheLastByteBringsExactlyOneResponse)
{
    const struct {
        const char* name;
        int pieceSize;
        std::vector<std::vector<uint8_t>> responses;  // one per forced read
    } cases[] = {
        {"whole answer in one piece", 61, {{1, 4}}},
        {"one byte a response", 1, {{1}, {4}}},
    };
    for (const auto& c : cases) {
        EmulatedUnitConfig config;
        config.readPieceSize = c.pieceSize;
        Start(config);
        ReadRequest(0x78, 2, 0x04);
        uint8_t missing = 2;
        uint64_t at = 2000;  // the read was off the bus at 960 us
        for (const std::vector<uint8_t>& expected : c.responses) {
            const std::vector<ReadResponse> got = ForceReadAt(at, missing);
            ASSERT_EQ(got.size(), 1u) << c.name << ", forced read at " << at << " us";
            EXPECT_EQ(got[0].s0, kS0Idle) << c.name;
            EXPECT_EQ(got[0].data, expected) << c.name;
            missing = static_cast<uint8_t>(missing - expected.size());
            at += 1000;
        }
    }
}

TEST_F(ChipModelTest, EmptyReadResponsesAnswerTheFirstForcedReadsOfEachRead)
{
    EmulatedUnitConfig empty;
    empty.emptyReadResponses = 2;
    Start(empty);
    for (int read = 0; read < 2; ++read) {
        const uint64_t base = static_cast<uint64_t>(read) * 10000;
        At(base);
        ReadRequest(0x78, 2, 0x04);
        EXPECT_TRUE(ForceReadAt(base + 2000, 2).at(0).data.empty());
        EXPECT_TRUE(ForceReadAt(base + 3000, 2).at(0).data.empty());
        EXPECT_EQ(ForceReadAt(base + 4000, 2).at(0).data, (std::vector<uint8_t>{1, 4}));
    }
}

TEST_F(ChipModelTest, ARequestThatMeetsABusyChipWaitsForTheBusAndIsCounted)
{
    Start({});
    const std::vector<uint8_t> chunk = {kDataWrite, 0x78, 18, 0x41, 0x10};
    Send(chunk);
    // 18 bytes: start, address, 18 x 9 bits, stop = 173 bits = 3460 us. Status requests, forced
    // reads and cancels are answered at once and are not held.
    EXPECT_EQ(StatusAt(1000).s1, 3);
    ForceReadAt(1100, 1);
    EXPECT_EQ(unit_.chip.requestsMetBusy, 0);
    At(1200);
    Send(chunk);
    EXPECT_EQ(NowUs() - start_, 3460u);
    EXPECT_EQ(unit_.chip.requestsMetBusy, 1);
    EXPECT_EQ(StatusAt(3460 + 3459).s0, kS0Busy);  // the held write went on the bus when it was free
    EXPECT_EQ(StatusAt(3460 + 3460).s0, kS0Complete);
    At(8000);
    Send(chunk);
    EXPECT_EQ(unit_.chip.requestsMetBusy, 1);
    Send({kCancelTransfer, 0x01});
    EXPECT_EQ(StatusAt(8100).s0, kS0Idle);
}

TEST_F(ChipModelTest, ABoardHoldingTheClockPastTheSclLowTimeoutFailsTheTransfer)
{
    EmulatedUnitConfig stretching;
    stretching.readStretchMs = 26;
    Start(stretching);
    ReadRequest(0x78, 2, 0x04);
    // The answer is held from 580 us on; the chip gives up 25 ms later.
    EXPECT_EQ(StatusAt(25579).s0, kS0Busy);
    const TransferStatus failed = StatusAt(25580);
    EXPECT_EQ(failed.s0, kS0Failed);
    EXPECT_EQ(failed.s1, 1);  // bus not free
    EXPECT_TRUE(ForceReadAt(30000, 2).at(0).data.empty());

    Start(stretching, /*sclLowTimeout=*/false);
    ReadRequest(0x78, 2, 0x04);
    EXPECT_EQ(StatusAt(26959).s0, kS0Busy);
    EXPECT_EQ(StatusAt(26960).s0, kS0Complete);
    EXPECT_EQ(ForceReadAt(27000, 2).at(0).data, (std::vector<uint8_t>{1, 4}));
}

TEST_F(ChipModelTest, TheBootloaderAnswersOnlyOnceItHasStarted)
{
    EmulatedUnitConfig late;
    late.bootloaderStartMs = 300;
    Start(late);
    Send({kDataWrite, 0x78, 2, 0x0F, 0x40});
    ReadRequest(0x50, 1, 0x8A);
    EXPECT_EQ(StatusAt(299000).s0, kS0Failed);
    At(300000);
    ReadRequest(0x50, 1, 0x8A);
    EXPECT_EQ(StatusAt(302000).s0, kS0Complete);
}

}  // namespace
