#include "emulator/chip_model.h"

#include "clock/device_time.h"
#include "clock/wait.h"
#include "emulator/board_model.h"
#include "hidsmbus/cp2112_reports.h"

#include <algorithm>
#include <cstring>
#include <deque>

using namespace cp2112;

namespace {

constexpr uint32_t kDefaultBitRate = 100000;  // the chip's own setting until the host configures it
constexpr uint64_t kSclLowTimeoutUs = 25000;

// The one SMBus transfer the chip tracks, laid out in time when its request arrives.
struct Transfer {
    bool started = false;
    bool isRead = false;
    bool acknowledged = false;
    bool sclLowTimeout = false;          // the board held the clock too long and the chip gave up
    uint64_t startUs = 0;
    uint64_t phaseUs = 0;                // the address is through: reading or writing from here
    uint64_t endUs = 0;                  // the bus is free again
    std::vector<uint8_t> data;           // a read's bytes, as the board sends them
    std::vector<uint64_t> byteDoneUs;    // when each of them has arrived in the chip
    size_t handedOut = 0;                // bytes already sent to the host in read responses
    int forcedReads = 0;
};

EmulatedUnitConfig g_config;
std::vector<HostReport> g_hostReports;
std::deque<std::vector<uint8_t>> g_inQueue;
Transfer g_transfer;
int g_dataWrites = 0;
int g_requestsMetBusy = 0;
bool g_cablePulled = false;
uint8_t g_smbusConfig[kConfigReportSize] = {kSmbusConfig};

std::vector<uint8_t> Report(std::initializer_list<uint8_t> head)
{
    std::vector<uint8_t> report(kReportSize, 0);
    std::copy(head.begin(), head.end(), report.begin());
    return report;
}

void Record(HostReport::Kind kind, const uint8_t* report, size_t length)
{
    if (g_config.recordTraffic)
        g_hostReports.push_back(HostReport{kind, std::vector<uint8_t>(report, report + length)});
}

// A report of an ID the host never asked for.
void QueueUnknownReport()
{
    if (g_config.strayInReports)
        g_inQueue.push_back(Report({0x42, 0xEE}));
}

// A status response nobody asked for; the host must not take it for the answer to its next request.
void QueueStaleStatus()
{
    if (g_config.strayInReports)
        g_inQueue.push_back(Report({kTransferStatusResponse, kFailed, 4, 0, 0, 0, 0}));
}

// Bus time of `bits` bit times at the configured bit rate.
uint64_t BitsUs(uint64_t bits)
{
    uint32_t rate = (static_cast<uint32_t>(g_smbusConfig[1]) << 24) | (static_cast<uint32_t>(g_smbusConfig[2]) << 16) |
                    (static_cast<uint32_t>(g_smbusConfig[3]) << 8) | g_smbusConfig[4];
    if (rate == 0)
        rate = kDefaultBitRate;
    return bits * 1000000 / rate;
}

bool SclLowTimeoutOn()
{
    return g_smbusConfig[11] != 0;
}

// A start, the address byte and a stop, tried once and then once per configured retry.
void NotAcknowledged(uint64_t now)
{
    const uint64_t tries = 1 + GetBigEndian16(&g_smbusConfig[12]);
    g_transfer.acknowledged = false;
    g_transfer.phaseUs = now;
    g_transfer.endUs = now + tries * BitsUs(1 + 9 + 1);
}

// The board holds the clock for `stretchUs` at `at`. False when that runs into the SCL-low time-out:
// the transfer then ends failed at the time-out.
bool Stretch(uint64_t& at, uint64_t stretchUs)
{
    if (SclLowTimeoutOn() && stretchUs > kSclLowTimeoutUs) {
        g_transfer.sclLowTimeout = true;
        g_transfer.endUs = at + kSclLowTimeoutUs;
        return false;
    }
    at += stretchUs;
    return true;
}

void AddressRead(const uint8_t* report, uint64_t now)
{
    const uint8_t address = report[1];
    const uint16_t wanted = GetBigEndian16(&report[2]);
    const uint8_t registerLength = report[4];
    g_transfer = Transfer{};
    g_transfer.started = true;
    g_transfer.isRead = true;
    g_transfer.startUs = now;
    std::vector<uint8_t> answer;
    if (!BoardRead(address, report[5], answer)) {
        NotAcknowledged(now);
        return;
    }
    g_transfer.acknowledged = true;
    // The master clocks `wanted` bytes; past the board's answer the bus reads idle-high.
    answer.resize(wanted, 0xFF);
    const int delivered = std::max(0, static_cast<int>(wanted) + g_config.readBytesDelta);
    answer.resize(static_cast<size_t>(delivered), 0xA5);
    // Start, address, register bytes, repeated start, address; then the board's answer, byte by byte.
    uint64_t at = now + BitsUs(1 + 9 + 9 * static_cast<uint64_t>(registerLength) + 1 + 9);
    g_transfer.phaseUs = at;
    if (!Stretch(at, static_cast<uint64_t>(g_config.readStretchMs) * 1000))
        return;
    for (uint8_t byte : answer) {
        if (!Stretch(at, static_cast<uint64_t>(g_config.readByteStretchMs) * 1000))
            return;
        at += BitsUs(9);
        g_transfer.data.push_back(byte);
        g_transfer.byteDoneUs.push_back(at);
    }
    g_transfer.endUs = at + BitsUs(1);
}

int DataWrite(const uint8_t* report, uint64_t now)
{
    ++g_dataWrites;
    if (g_config.pullCableAtWrite > 0 && g_dataWrites >= g_config.pullCableAtWrite)
        g_cablePulled = true;
    const uint8_t count = report[2];
    if (g_cablePulled || count < 1 || count > kMaxReadData)
        return -1;
    if (g_config.refuseCommand >= 0 && report[3] == g_config.refuseCommand)
        return -1;
    g_transfer = Transfer{};
    g_transfer.started = true;
    g_transfer.startUs = now;
    if (!BoardWrite(report[1], &report[3], count)) {
        NotAcknowledged(now);
        return 0;
    }
    g_transfer.acknowledged = true;
    g_transfer.phaseUs = now + BitsUs(1 + 9);
    uint64_t at = g_transfer.phaseUs + BitsUs(9 * static_cast<uint64_t>(count));
    if (Stretch(at, static_cast<uint64_t>(g_config.writeStretchMs) * 1000))
        g_transfer.endUs = at + BitsUs(1);
    return 0;
}

bool Busy(uint64_t now)
{
    return g_transfer.started && now < g_transfer.endUs;
}

size_t BytesArrived(uint64_t now)
{
    size_t arrived = 0;
    while (arrived < g_transfer.byteDoneUs.size() && g_transfer.byteDoneUs[arrived] <= now)
        ++arrived;
    return arrived;
}

// S0 and S1 of the transfer status at `now`.
void Status(uint64_t now, uint8_t* s0, uint8_t* s1)
{
    if (!g_transfer.started) {
        *s0 = kIdle;
        *s1 = 0;
    } else if (Busy(now)) {
        *s0 = kBusy;
        if (!g_transfer.acknowledged)
            *s1 = 1;  // address not acknowledged, retrying
        else if (now < g_transfer.phaseUs)
            *s1 = 0;  // address acknowledged
        else
            *s1 = g_transfer.isRead ? 2 : 3;
    } else if (!g_transfer.acknowledged || g_transfer.sclLowTimeout) {
        *s0 = kFailed;
        *s1 = g_transfer.sclLowTimeout ? 1 : 0;  // bus not free; or the address timed out
    } else {
        *s0 = kComplete;
        *s1 = 5;
    }
}

void StatusRequest(uint64_t now)
{
    uint8_t s0 = 0, s1 = 0;
    Status(now, &s0, &s1);
    const uint16_t bytes = static_cast<uint16_t>(BytesArrived(now));
    QueueUnknownReport();
    g_inQueue.push_back(Report({kTransferStatusResponse, s0, s1, 0, 0, static_cast<uint8_t>(bytes >> 8),
                                static_cast<uint8_t>(bytes)}));
}

// One read response per forced read, holding the bytes that have arrived and not yet been sent.
void ForceReadResponse(const uint8_t* report, uint64_t now)
{
    if (g_config.readResponsesNeverCome)
        return;
    QueueUnknownReport();
    uint8_t s0 = 0, s1 = 0;
    Status(now, &s0, &s1);
    // A response fetched after a good transfer says idle.
    const uint8_t responseStatus = s0 == kComplete ? static_cast<uint8_t>(kIdle) : s0;
    size_t count = 0;
    if (g_transfer.started && g_transfer.isRead && ++g_transfer.forcedReads > g_config.emptyReadResponses) {
        size_t wanted = GetBigEndian16(&report[1]);
        // Surplus bytes beyond what was asked are the fault "the device sends more than asked".
        if (g_config.readBytesDelta > 0)
            wanted += static_cast<size_t>(g_config.readBytesDelta);
        const size_t piece = static_cast<size_t>(std::clamp(g_config.readPieceSize, 1, static_cast<int>(kMaxReadData)));
        count = std::min({BytesArrived(now) - g_transfer.handedOut, wanted, piece});
    }
    std::vector<uint8_t> response = Report({kReadResponse, responseStatus, static_cast<uint8_t>(count)});
    if (count > 0) {
        std::memcpy(&response[3], &g_transfer.data[g_transfer.handedOut], count);
        g_transfer.handedOut += count;
        if (g_config.malformedReadCount)
            response[2] = 200;
    }
    g_inQueue.push_back(response);
    if (g_config.trailingEmptyResponse && count > 0 && !Busy(now) && g_transfer.handedOut == g_transfer.data.size())
        g_inQueue.push_back(Report({kReadResponse, kIdle, 0}));
    QueueStaleStatus();
}

}  // namespace

const EmulatedUnitConfig& ChipConfig()
{
    return g_config;
}

void ChipReset(const EmulatedUnitConfig& config)
{
    g_config = config;
    g_hostReports.clear();
    g_inQueue.clear();
    g_transfer = Transfer{};
    g_dataWrites = 0;
    g_requestsMetBusy = 0;
    g_cablePulled = false;
    std::memset(g_smbusConfig, 0, sizeof g_smbusConfig);
    g_smbusConfig[0] = kSmbusConfig;
}

int ChipTakeOutReport(const uint8_t* report, size_t length)
{
    Record(HostReport::Out, report, length);
    if (g_cablePulled || length < 1)
        return -1;
    // The chip's interrupt OUT endpoint takes 64-byte reports; shorter ones are read as zero-padded.
    uint8_t full[kReportSize] = {};
    std::memcpy(full, report, std::min(length, kReportSize));
    // One transfer at a time: a new one waits for the bus, and so does the host's write.
    const uint64_t holdUs = ChipHoldsRequestUs(full, sizeof full);
    if (holdUs > 0) {
        ++g_requestsMetBusy;
        PassDeviceTimeUs(holdUs);
    }
    const uint64_t now = NowUs();
    switch (full[0]) {
    case kAddressRead:
        if ((full[1] & 1) != 0 || full[4] < 1 || full[4] > 16)
            return -1;
        AddressRead(full, now);
        break;
    case kForceReadResponse:
        ForceReadResponse(full, now);
        break;
    case kDataWrite:
        if (DataWrite(full, now) != 0)
            return -1;
        break;
    case kTransferStatusRequest:
        StatusRequest(now);
        break;
    case kCancelTransfer:
        g_transfer = Transfer{};
        break;
    default:
        break;
    }
    return static_cast<int>(length);
}

uint64_t ChipHoldsRequestUs(const uint8_t* report, size_t length)
{
    const uint64_t now = NowUs();
    if (length < 1 || (report[0] != kDataRead && report[0] != kAddressRead && report[0] != kDataWrite) || !Busy(now))
        return 0;
    return g_transfer.endUs - now;
}

int ChipGiveInReport(uint8_t* report, size_t capacity, int timeoutMs)
{
    if (g_cablePulled)
        return -1;
    if (g_inQueue.empty()) {
        // Nothing will come: the wait runs to its end on the (possibly virtual) clock, and a wait
        // without end would never return on real hardware either.
        if (timeoutMs < 0)
            return -1;
        if (timeoutMs > 0)
            WaitMs(static_cast<uint32_t>(timeoutMs));
        return 0;
    }
    std::vector<uint8_t> next = std::move(g_inQueue.front());
    g_inQueue.pop_front();
    size_t length = std::min(capacity, next.size());
    std::memcpy(report, next.data(), length);
    return static_cast<int>(length);
}

bool ChipRefusesFeature(uint8_t reportId, bool isSet)
{
    if (g_cablePulled)
        return true;
    if (isSet)
        return reportId != kSmbusConfig || g_config.configRefused;
    if (reportId == kGetGpioValues)
        return g_config.latchUnreadable;
    return reportId != kGetVersionInfo && reportId != kSmbusConfig;
}

bool ChipPullsCableAtNextDataWrite()
{
    return !g_cablePulled && g_config.pullCableAtWrite == g_dataWrites + 1;
}

int ChipGetFeature(uint8_t* report, size_t length)
{
    Record(HostReport::FeatureGet, report, length);
    if (length < 1 || ChipRefusesFeature(report[0], false))
        return -1;
    uint8_t answer[kReportSize] = {report[0]};
    size_t size = 0;
    switch (report[0]) {
    case kGetGpioValues:
        answer[1] = g_config.latch;
        answer[2] = 0x00;
        size = 3;
        break;
    case kGetVersionInfo:
        answer[1] = g_config.partNumber;
        answer[2] = 0x02;  // the device version of shipping parts
        size = 3;
        break;
    case kSmbusConfig:
        std::memcpy(answer, g_smbusConfig, sizeof g_smbusConfig);
        size = sizeof g_smbusConfig;
        break;
    default:
        return -1;
    }
    size = std::min(size, length);
    std::memcpy(report, answer, size);
    return static_cast<int>(size);
}

int ChipSetFeature(const uint8_t* report, size_t length)
{
    Record(HostReport::FeatureSet, report, length);
    if (length < kConfigReportSize || ChipRefusesFeature(report[0], true))
        return -1;
    std::memcpy(g_smbusConfig, report, kConfigReportSize);
    return static_cast<int>(length);
}

const std::vector<HostReport>& EmulatedHostReports()
{
    return g_hostReports;
}

void EmulatedUnitQueueInReport(const std::vector<uint8_t>& report)
{
    g_inQueue.push_back(report);
}

int EmulatedRequestsMetBusyChip()
{
    return g_requestsMetBusy;
}
