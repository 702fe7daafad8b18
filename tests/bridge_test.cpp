// The bridge connection: opening, the open guard, reads pieced together, and the wait after writes.
#include "app/updater_bridge.h"
#include "clock/virtual_clock.h"
#include "clock/wait.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class BridgeTest : public ::testing::Test {
protected:
    void OpenOn(const EmulatedUnitConfig& config)
    {
        CloseBridge();  // a test may open more than one unit
        StartFreshUnit(config);
        ASSERT_EQ(OpenBridge(), 0);
        ASSERT_EQ(ConfigureBridge(), 0);
    }
    void TearDown() override { CloseBridge(); }
};

TEST_F(BridgeTest, OpensTheFirstBridgeThatReportsASerialNumber)
{
    EmulatedUnitConfig none;
    none.bridges = 0;
    StartFreshUnit(none);
    EXPECT_EQ(OpenBridge(), -1);

    EmulatedUnitConfig two;
    two.firstBridgeWithoutSerial = true;
    StartFreshUnit(two);
    EXPECT_EQ(OpenBridge(), 0);
    EXPECT_EQ(EmulatedOpenedBridge(), 1);
}

TEST_F(BridgeTest, ConfigureAppliesTheSettingsAndSucceedsWithoutConfiguringWhenClosed)
{
    OpenOn({});
    const HostReport& config = EmulatedHostReports().back();
    EXPECT_EQ(config.kind, HostReport::FeatureSet);
    EXPECT_EQ(config.bytes, (std::vector<uint8_t>{0x06, 0x00, 0x00, 0xC3, 0x50, 0x02, 0x00, 0x03, 0xE8, 0x03, 0xE8,
                                                  0x01, 0x00, 0x02}));

    CloseBridge();
    const size_t before = EmulatedHostReports().size();
    EXPECT_EQ(ConfigureBridge(), 0);
    EXPECT_EQ(EmulatedHostReports().size(), before);

    EmulatedUnitConfig refused;
    refused.configRefused = true;
    StartFreshUnit(refused);
    ASSERT_EQ(OpenBridge(), 0);
    EXPECT_EQ(ConfigureBridge(), -1);
}

TEST_F(BridgeTest, AReadArrivingInOneBytePiecesLandsInOrder)
{
    EmulatedUnitConfig split;
    split.readPieceSize = 1;
    split.versionMajor = 7;
    split.versionMinor = 9;
    OpenOn(split);
    uint8_t version[2] = {};
    EXPECT_EQ(ReadRegister(version, 0x78, 2, 0x04), 2);
    EXPECT_EQ(version[0], 7);
    EXPECT_EQ(version[1], 9);
}

// The read waits for the chip: it asks for the status until the transfer is off the bus, and forces
// a read again for bytes still missing. A prompt chip sees exactly one of each.
TEST_F(BridgeTest, AReadWaitsForAChipThatTakesItsTime)
{
    const struct {
        const char* name;
        std::function<void(EmulatedUnitConfig&)> set;
        std::vector<uint8_t> reports;  // the OUT reports' IDs, in order
    } cases[] = {
        {"prompt board", [](EmulatedUnitConfig&) {}, {0x11, 0x15, 0x12}},
        {"answer held 3 ms", [](EmulatedUnitConfig& c) { c.readStretchMs = 3; }, {0x11, 0x15, 0x15, 0x15, 0x12}},
        {"answer held 11 ms",
         [](EmulatedUnitConfig& c) { c.readStretchMs = 11; },
         {0x11, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15, 0x12}},
        {"bytes 2 ms apart", [](EmulatedUnitConfig& c) { c.readByteStretchMs = 2; }, {0x11, 0x15, 0x15, 0x15, 0x12}},
        {"one byte a response", [](EmulatedUnitConfig& c) { c.readPieceSize = 1; }, {0x11, 0x15, 0x12, 0x12}},
        {"two forced reads answered empty",
         [](EmulatedUnitConfig& c) { c.emptyReadResponses = 2; },
         {0x11, 0x15, 0x12, 0x12, 0x12}},
        {"trailing empty response", [](EmulatedUnitConfig& c) { c.trailingEmptyResponse = true; }, {0x11, 0x15, 0x12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EmulatedUnitConfig config;
        config.versionMajor = 7;
        config.versionMinor = 9;
        c.set(config);
        OpenOn(config);
        for (int read = 0; read < 2; ++read) {  // a second read finds nothing left of the first
            const size_t before = EmulatedHostReports().size();
            uint8_t version[2] = {};
            EXPECT_EQ(ReadRegister(version, 0x78, 2, 0x04), 2);
            EXPECT_EQ(version[0], 7);
            EXPECT_EQ(version[1], 9);
            std::vector<uint8_t> ids;
            for (size_t i = before; i < EmulatedHostReports().size(); ++i)
                ids.push_back(EmulatedHostReports()[i].bytes[0]);
            EXPECT_EQ(ids, c.reports);
        }
        if (config.readPieceSize == 1) {
            EXPECT_EQ(EmulatedHostReports().back().bytes[2], 1) << "a forced read asks for what is still missing";
        }
        EXPECT_EQ(EmulatedRequestsMetBusyChip(), 0);
    }
}

TEST_F(BridgeTest, AReadEndsAtOneDeadlineAndSendsNoCancel)
{
    // A board that holds its answer for 1.5 s, behind a chip whose SCL-low time-out is off: the
    // transfer is still running when the response time-out is up.
    EmulatedUnitConfig holding;
    holding.readStretchMs = 1500;
    OpenOn(holding);
    ASSERT_EQ(HidSmbus_SetSmbusConfig(BridgeHandle.LibraryHandle(), 50000, 0x02, 0, 1000, 1000, 0, 2),
              HID_SMBUS_SUCCESS);
    uint8_t version[2] = {};
    uint64_t start = NowMs();
    const size_t before = EmulatedHostReports().size();
    EXPECT_EQ(ReadRegister(version, 0x78, 2, 0x04), -1);
    EXPECT_GE(NowMs() - start, 1000u);
    EXPECT_LE(NowMs() - start, 1001u);  // a status response under way at the deadline still arrives
    for (size_t i = before + 1; i < EmulatedHostReports().size(); ++i)
        EXPECT_EQ(EmulatedHostReports()[i].bytes[0], 0x15);

    // A transfer that failed (nobody at the address) is forced once, as the chip expects, and the
    // read fails at the same deadline.
    OpenOn({});
    start = NowMs();
    const size_t from = EmulatedHostReports().size();
    EXPECT_EQ(ReadRegister(version, 0x50, 1, 0x8A), -1);
    EXPECT_EQ(NowMs() - start, 1000u);
    ASSERT_EQ(EmulatedHostReports().size() - from, 3u);
    EXPECT_EQ(EmulatedHostReports()[from + 2].bytes[0], 0x12);

    // The response time-out is the library's again afterwards.
    OpenOn({});
    EXPECT_EQ(ReadRegister(version, 0x78, 2, 0x04), 2);
    uint8_t status = 0, count = 0, data[61];
    start = NowMs();
    EXPECT_EQ(HidSmbus_GetReadResponse(BridgeHandle.LibraryHandle(), &status, data, 61, &count),
              HID_SMBUS_READ_TIMED_OUT);
    EXPECT_EQ(NowMs() - start, 1000u);
}

// The chip holds one transfer: the read is asked for, its status awaited, and only then are the
// bytes forced out (a force before the request would fetch nothing or the last transfer's bytes).
TEST_F(BridgeTest, ARegisterReadSendsRequestThenStatusThenForcedRead)
{
    OpenOn({});
    const size_t before = EmulatedHostReports().size();
    uint8_t version[2] = {};
    ASSERT_EQ(ReadRegister(version, 0x78, 2, 0x04), 2);
    std::vector<std::vector<uint8_t>> sent;  // OUT reports, a run of one ID counted once
    for (size_t i = before; i < EmulatedHostReports().size(); ++i) {
        const HostReport& report = EmulatedHostReports()[i];
        ASSERT_EQ(report.kind, HostReport::Out);
        if (sent.empty() || sent.back()[0] != report.bytes[0])
            sent.push_back(report.bytes);
    }
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[0][0], 0x11);
    EXPECT_EQ(sent[0][3], 2) << "bytes asked for";
    EXPECT_EQ(sent[1][0], 0x15);
    EXPECT_EQ(sent[2][0], 0x12);
    EXPECT_EQ(sent[2][2], 2) << "bytes forced";
    for (size_t i = 1; i < sent.size(); ++i)
        EXPECT_NE(sent[i][0], 0x11) << "one request per read";
}

TEST_F(BridgeTest, AReadWhoseResponseNeverComesFailsAfterTheResponseTimeout)
{
    EmulatedUnitConfig silent;
    silent.readResponsesNeverCome = true;
    OpenOn(silent);
    uint8_t version[2] = {};
    const uint64_t start = NowMs();
    EXPECT_EQ(ReadRegister(version, 0x78, 2, 0x04), -1);
    EXPECT_EQ(NowMs() - start, 1000u);
}

TEST_F(BridgeTest, EmptyReadResponsesAreWaitedThroughButNotForever)
{
    EmulatedUnitConfig slow;
    slow.emptyReadResponses = 5;  // a chip still busy answers a few times without data
    OpenOn(slow);
    uint8_t version[2] = {};
    EXPECT_EQ(ReadRegister(version, 0x78, 2, 0x04), 2);
    EXPECT_EQ(version[1], 4);

    EmulatedUnitConfig flooding;
    flooding.emptyReadResponses = 100000;
    OpenOn(flooding);
    const uint64_t start = NowMs();
    EXPECT_EQ(ReadRegister(version, 0x78, 2, 0x04), -1);
    EXPECT_LE(NowMs() - start, 1001u);  // the deadline, and the frame of the last response
}

TEST_F(BridgeTest, SurplusBytesAreCountedButNeverStoredPastTheDestination)
{
    EmulatedUnitConfig generous;
    generous.readBytesDelta = 40;
    OpenOn(generous);
    uint8_t destination[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(ReadRegister(destination, 0x78, 2, 0x04), 42);
    EXPECT_EQ(destination[0], 1);
    EXPECT_EQ(destination[1], 4);
    EXPECT_EQ(destination[2], 0xEE);
    EXPECT_EQ(destination[3], 0xEE);
}

// What follows a read's last data is told apart, and looking sends the chip nothing.
TEST_F(BridgeTest, WhatFollowsAReadIsNamedAndLookingSendsNothing)
{
    const struct {
        const char* name;
        bool trailingEmpty;
        std::vector<uint8_t> queuedAfter;  // a raw IN report put in after the read
        AfterRead expected;
    } cases[] = {
        {"nothing", false, {}, AfterRead::Nothing},
        {"the chip's empty response", true, {}, AfterRead::EmptyResponse},
        {"a response with data", false, {0x13, 0x00, 0x01, 0x77}, AfterRead::ResponseWithData},
    };
    for (const auto& c : cases) {
        EmulatedUnitConfig config;
        config.trailingEmptyResponse = c.trailingEmpty;
        OpenOn(config);
        uint8_t version[2] = {};
        ASSERT_EQ(ReadRegister(version, 0x78, 2, 0x04), 2) << c.name;
        if (!c.queuedAfter.empty()) {
            std::vector<uint8_t> report = c.queuedAfter;
            report.resize(64, 0);
            EmulatedUnitQueueInReport(report);
        }
        const size_t sent = EmulatedHostReports().size();
        EXPECT_EQ(BridgeHandle.WaitAfterRead(50), c.expected) << c.name;
        EXPECT_EQ(BridgeHandle.WaitAfterRead(50), AfterRead::Nothing) << c.name;
        EXPECT_EQ(EmulatedHostReports().size(), sent) << c.name;
    }
}

TEST_F(BridgeTest, AcceptedWritesAreFollowedByFiveMillisecondsRefusedOnesAreNot)
{
    EmulatedUnitConfig refuseExit;
    refuseExit.refuseCommand = 0x02;
    OpenOn(refuseExit);
    const uint8_t enter[] = {0x0F, 0x40};
    const uint8_t exit[] = {0x02, 0x00};
    VirtualClockReset();
    EXPECT_EQ(WriteCommand(0x78, enter, 2), 0);
    EXPECT_EQ(VirtualClockWaits(), std::vector<uint32_t>{5});
    EXPECT_EQ(WriteCommand(0x50, exit, 2), -1);
    EXPECT_EQ(VirtualClockWaits(), std::vector<uint32_t>{5});
}

TEST_F(BridgeTest, AfterCloseReadsAndWritesFailWithoutTouchingTheBusOrWaiting)
{
    OpenOn({});
    CloseBridge();
    VirtualClockReset();
    const size_t before = EmulatedHostReports().size();
    uint8_t version[2] = {};
    const uint8_t exit[] = {0x02, 0x00};
    EXPECT_EQ(ReadRegister(version, 0x78, 2, 0x04), -1);
    EXPECT_EQ(WriteCommand(0x50, exit, 2), -1);
    EXPECT_EQ(ReadVariantLatch(), -1);
    EXPECT_EQ(EmulatedHostReports().size(), before);
    EXPECT_TRUE(VirtualClockWaits().empty());
    EXPECT_EQ(CloseBridge(), -1);  // closing again is harmless
}

TEST_F(BridgeTest, TheLatchIsReadAsItIsOrReportedUnreadable)
{
    EmulatedUnitConfig variant2;
    variant2.latch = 0x8F;
    OpenOn(variant2);
    EXPECT_EQ(ReadVariantLatch(), 0x8F);

    EmulatedUnitConfig unreadable;
    unreadable.latchUnreadable = true;
    OpenOn(unreadable);
    EXPECT_EQ(ReadVariantLatch(), -1);
}

// Each failure keeps its cause, and a call that succeeds clears it: a time-out, an address nobody
// acknowledges, a refused report and a closed bridge are told apart.
TEST_F(BridgeTest, AFailureKeepsItsCause)
{
    const struct {
        const char* name;
        std::function<void(EmulatedUnitConfig&)> unit;
        std::function<int()> call;
        Cause cause;
    } cases[] = {
        {"nobody at the address", [](EmulatedUnitConfig& c) { c.mode = BoardMode::Absent; },
         [] {
             uint8_t version[2] = {};
             return ReadRegister(version, 0x78, 2, 0x04);
         },
         Cause::NotAcknowledged},
        {"the read response never comes", [](EmulatedUnitConfig& c) { c.readResponsesNeverCome = true; },
         [] {
             uint8_t version[2] = {};
             return ReadRegister(version, 0x78, 2, 0x04);
         },
         Cause::TimedOut},
        {"a refused feature report", [](EmulatedUnitConfig& c) { c.latchUnreadable = true; },
         [] { return ReadVariantLatch(); }, Cause::IoError},
        {"a refused write", [](EmulatedUnitConfig& c) { c.refuseCommand = 0x02; },
         [] {
             const uint8_t exit[] = {0x02, 0x00};
             return WriteCommand(0x50, exit, 2);
         },
         Cause::IoError},
        {"a closed bridge", [](EmulatedUnitConfig&) {},
         [] {
             CloseBridge();
             return ReadVariantLatch();
         },
         Cause::Closed},
    };
    for (const auto& c : cases) {
        EmulatedUnitConfig config;
        c.unit(config);
        OpenOn(config);
        EXPECT_EQ(c.call(), -1) << c.name;
        EXPECT_EQ(BridgeHandle.LastCause(), c.cause) << c.name;
    }
    OpenOn({});
    EXPECT_EQ(ReadVariantLatch(), 0x00);
    EXPECT_EQ(BridgeHandle.LastCause(), Cause::None) << "a call that succeeds clears it";
}

}  // namespace
