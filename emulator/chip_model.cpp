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
    uint64_t phaseUs = 0;                // the address is through: reading or writing from here
    uint64_t endUs = 0;                  // the bus is free again
    std::vector<uint8_t> data;           // a read's bytes, as the board sends them
    std::vector<uint64_t> byteDoneUs;    // when each of them has arrived in the chip
    size_t handedOut = 0;                // bytes already sent to the host in read responses
    int forcedReads = 0;
};

// One chip's whole state. Several units can live side by side (two bridges, two boards); the face
// selects the one it talks to.
struct Chip {
    EmulatedUnitConfig config;
    std::vector<HostReport> hostReports;
    std::deque<std::vector<uint8_t>> inQueue;
    Transfer transfer;
    int dataWrites = 0;
    int requestsMetBusy = 0;
    bool cablePulled = false;
    uint8_t smbusConfig[config::kSize] = {kSmbusConfig};
};

std::deque<Chip> g_chips(1);
size_t g_selected = 0;

Chip& Current()
{
    return g_chips[g_selected];
}

std::vector<uint8_t> Report(std::initializer_list<uint8_t> head)
{
    std::vector<uint8_t> report(kReportSize, 0);
    std::copy(head.begin(), head.end(), report.begin());
    return report;
}

std::vector<uint8_t> StatusResponse(uint8_t s0, uint8_t s1, uint16_t bytesRead)
{
    std::vector<uint8_t> report = Report({kTransferStatusResponse});
    report[status_response::kS0] = s0;
    report[status_response::kS1] = s1;
    PutBigEndian16(&report[status_response::kBytesRead], bytesRead);
    return report;
}

// A read response with its count; the caller fills in the data.
std::vector<uint8_t> ReadResponse(uint8_t s0, uint8_t count)
{
    std::vector<uint8_t> report = Report({kReadResponse});
    report[read_response::kStatus] = s0;
    report[read_response::kCount] = count;
    return report;
}

void Record(HostReport::Kind kind, const uint8_t* report, size_t length)
{
    if (Current().config.recordTraffic)
        Current().hostReports.push_back(HostReport{kind, std::vector<uint8_t>(report, report + length)});
}

// A report of an ID the host never asked for.
void QueueUnknownReport()
{
    if (Current().config.strayInReports)
        Current().inQueue.push_back(Report({0x42, 0xEE}));
}

// A status response nobody asked for; the host must not take it for the answer to its next request.
void QueueStaleStatus()
{
    if (Current().config.strayInReports)
        Current().inQueue.push_back(StatusResponse(kS0Failed, kS1EndWriteIncomplete, 0));
}

// Bus time of `bits` bit times at the configured bit rate.
uint64_t BitsUs(uint64_t bits)
{
    uint32_t rate = GetBigEndian32(&Current().smbusConfig[config::kBitRate]);
    if (rate == 0)
        rate = kDefaultBitRate;
    return bits * 1000000 / rate;
}

bool SclLowTimeoutOn()
{
    return Current().smbusConfig[config::kSclLowTimeout] != 0;
}

// A start, the address byte and a stop, tried once and then once per configured retry.
void NotAcknowledged(uint64_t now)
{
    const uint64_t tries = 1 + GetBigEndian16(&Current().smbusConfig[config::kTransferRetries]);
    Current().transfer.acknowledged = false;
    Current().transfer.phaseUs = now;
    Current().transfer.endUs = now + tries * BitsUs(1 + 9 + 1);
}

// The board holds the clock for `stretchUs` at `at`. False when that runs into the SCL-low time-out:
// the transfer then ends failed at the time-out.
bool Stretch(uint64_t& at, uint64_t stretchUs)
{
    if (SclLowTimeoutOn() && stretchUs > kSclLowTimeoutUs) {
        Current().transfer.sclLowTimeout = true;
        Current().transfer.endUs = at + kSclLowTimeoutUs;
        return false;
    }
    at += stretchUs;
    return true;
}

void AddressRead(const uint8_t* report, uint64_t now)
{
    const uint8_t address = report[address_read::kAddress];
    const uint16_t wanted = GetBigEndian16(&report[address_read::kBytesToRead]);
    const uint8_t registerLength = report[address_read::kRegisterLength];
    Current().transfer = Transfer{};
    Current().transfer.started = true;
    Current().transfer.isRead = true;
    std::vector<uint8_t> answer;
    if (!BoardRead(address, report[address_read::kRegister], answer)) {
        NotAcknowledged(now);
        return;
    }
    Current().transfer.acknowledged = true;
    // The master clocks `wanted` bytes; past the board's answer the bus reads idle-high.
    answer.resize(wanted, 0xFF);
    const int delivered = std::max(0, static_cast<int>(wanted) + Current().config.readBytesDelta);
    answer.resize(static_cast<size_t>(delivered), 0xA5);
    // Start, address, register bytes, repeated start, address; then the board's answer, byte by byte.
    uint64_t at = now + BitsUs(1 + 9 + 9 * static_cast<uint64_t>(registerLength) + 1 + 9);
    Current().transfer.phaseUs = at;
    if (!Stretch(at, static_cast<uint64_t>(Current().config.readStretchMs) * 1000))
        return;
    for (uint8_t byte : answer) {
        if (!Stretch(at, static_cast<uint64_t>(Current().config.readByteStretchMs) * 1000))
            return;
        at += BitsUs(9);
        Current().transfer.data.push_back(byte);
        Current().transfer.byteDoneUs.push_back(at);
    }
    Current().transfer.endUs = at + BitsUs(1);
}

int DataWrite(const uint8_t* report, uint64_t now)
{
    ++Current().dataWrites;
    if (Current().config.pullCableAtWrite > 0 && Current().dataWrites >= Current().config.pullCableAtWrite)
        Current().cablePulled = true;
    const uint8_t count = report[data_write::kCount];
    if (Current().cablePulled || count < 1 || count > data_write::kMaxData)
        return -1;
    const uint8_t* bytes = &report[data_write::kData];
    if (Current().config.refuseCommand >= 0 && bytes[0] == Current().config.refuseCommand)
        return -1;
    Current().transfer = Transfer{};
    Current().transfer.started = true;
    if (!BoardWrite(report[data_write::kAddress], bytes, count)) {
        NotAcknowledged(now);
        return 0;
    }
    Current().transfer.acknowledged = true;
    Current().transfer.phaseUs = now + BitsUs(1 + 9);
    uint64_t at = Current().transfer.phaseUs + BitsUs(9 * static_cast<uint64_t>(count));
    if (Stretch(at, static_cast<uint64_t>(Current().config.writeStretchMs) * 1000))
        Current().transfer.endUs = at + BitsUs(1);
    return 0;
}

bool Busy(uint64_t now)
{
    return Current().transfer.started && now < Current().transfer.endUs;
}

size_t BytesArrived(uint64_t now)
{
    size_t arrived = 0;
    while (arrived < Current().transfer.byteDoneUs.size() && Current().transfer.byteDoneUs[arrived] <= now)
        ++arrived;
    return arrived;
}

// S0 and S1 of the transfer status at `now`.
void Status(uint64_t now, uint8_t* s0, uint8_t* s1)
{
    if (!Current().transfer.started) {
        *s0 = kS0Idle;
        *s1 = 0;
    } else if (Busy(now)) {
        *s0 = kS0Busy;
        if (!Current().transfer.acknowledged)
            *s1 = kS1BusyAddressNacked;
        else if (now < Current().transfer.phaseUs)
            *s1 = kS1BusyAddressAcked;
        else
            *s1 = Current().transfer.isRead ? kS1BusyReading : kS1BusyWriting;
    } else if (!Current().transfer.acknowledged || Current().transfer.sclLowTimeout) {
        *s0 = kS0Failed;
        *s1 = Current().transfer.sclLowTimeout ? kS1EndBusNotFree : kS1EndTimeout;
    } else {
        *s0 = kS0Complete;
        *s1 = kS1EndSucceededAfterRetries;
    }
}

void StatusRequest(uint64_t now)
{
    uint8_t s0 = 0, s1 = 0;
    Status(now, &s0, &s1);
    const uint16_t bytes = static_cast<uint16_t>(BytesArrived(now));
    QueueUnknownReport();
    Current().inQueue.push_back(StatusResponse(s0, s1, bytes));
}

// One read response per forced read, holding the bytes that have arrived and not yet been sent.
void ForceReadResponse(const uint8_t* report, uint64_t now)
{
    if (Current().config.readResponsesNeverCome)
        return;
    QueueUnknownReport();
    uint8_t s0 = 0, s1 = 0;
    Status(now, &s0, &s1);
    // A response fetched after a good transfer says idle.
    const uint8_t responseStatus = s0 == kS0Complete ? static_cast<uint8_t>(kS0Idle) : s0;
    size_t count = 0;
    if (Current().transfer.started && Current().transfer.isRead && ++Current().transfer.forcedReads > Current().config.emptyReadResponses) {
        size_t wanted = GetBigEndian16(&report[force_read::kBytesWanted]);
        // Surplus bytes beyond what was asked are the fault "the device sends more than asked".
        if (Current().config.readBytesDelta > 0)
            wanted += static_cast<size_t>(Current().config.readBytesDelta);
        const size_t piece = static_cast<size_t>(std::clamp(Current().config.readPieceSize, 1, static_cast<int>(read_response::kMaxData)));
        count = std::min({BytesArrived(now) - Current().transfer.handedOut, wanted, piece});
    }
    std::vector<uint8_t> response = ReadResponse(responseStatus, static_cast<uint8_t>(count));
    if (count > 0) {
        std::memcpy(&response[read_response::kData], &Current().transfer.data[Current().transfer.handedOut], count);
        Current().transfer.handedOut += count;
        if (Current().config.malformedReadCount)
            response[read_response::kCount] = 200;
    }
    Current().inQueue.push_back(response);
    if (Current().config.trailingEmptyResponse && count > 0 && !Busy(now) && Current().transfer.handedOut == Current().transfer.data.size())
        Current().inQueue.push_back(ReadResponse(kS0Idle, 0));
    QueueStaleStatus();
}

}  // namespace

const EmulatedUnitConfig& ChipConfig()
{
    return Current().config;
}

void ChipReset(const EmulatedUnitConfig& config)
{
    Current() = Chip{};
    Current().config = config;
}

void ChipSelectUnit(int unit)
{
    while (g_chips.size() <= static_cast<size_t>(unit))
        g_chips.emplace_back();
    g_selected = static_cast<size_t>(unit);
}

void ChipDropOtherUnits()
{
    g_chips.resize(1);
    g_selected = 0;
}

int ChipTakeOutReport(const uint8_t* report, size_t length)
{
    Record(HostReport::Out, report, length);
    if (Current().cablePulled || length < 1)
        return -1;
    // The chip's interrupt OUT endpoint takes 64-byte reports; shorter ones are read as zero-padded.
    uint8_t full[kReportSize] = {};
    std::memcpy(full, report, std::min(length, kReportSize));
    // One transfer at a time: a new one waits for the bus, and so does the host's write.
    const uint64_t holdUs = ChipHoldsRequestUs(full, sizeof full);
    if (holdUs > 0) {
        ++Current().requestsMetBusy;
        PassDeviceTimeUs(holdUs);
    }
    const uint64_t now = NowUs();
    switch (full[0]) {
    case kAddressRead:
        if ((full[address_read::kAddress] & 1) != 0 || full[address_read::kRegisterLength] < 1 ||
            full[address_read::kRegisterLength] > address_read::kMaxRegisterLength)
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
        Current().transfer = Transfer{};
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
    return Current().transfer.endUs - now;
}

int ChipGiveInReport(uint8_t* report, size_t capacity, int timeoutMs)
{
    if (Current().cablePulled)
        return -1;
    if (Current().inQueue.empty()) {
        // Nothing will come: the wait runs to its end on the (possibly virtual) clock, and a wait
        // without end would never return on real hardware either.
        if (timeoutMs < 0)
            return -1;
        if (timeoutMs > 0)
            WaitMs(static_cast<uint32_t>(timeoutMs));
        return 0;
    }
    std::vector<uint8_t> next = std::move(Current().inQueue.front());
    Current().inQueue.pop_front();
    size_t length = std::min(capacity, next.size());
    std::memcpy(report, next.data(), length);
    return static_cast<int>(length);
}

bool ChipRefusesFeature(uint8_t reportId, bool isSet)
{
    if (Current().cablePulled)
        return true;
    if (isSet)
        return reportId != kSmbusConfig || Current().config.configRefused;
    if (reportId == kGetGpioValues)
        return Current().config.latchUnreadable;
    return reportId != kGetVersionInfo && reportId != kSmbusConfig;
}

bool ChipPullsCableAtNextDataWrite()
{
    return !Current().cablePulled && Current().config.pullCableAtWrite == Current().dataWrites + 1;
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
        answer[gpio::kLatch] = Current().config.latch;
        size = gpio::kSize;
        break;
    case kGetVersionInfo:
        answer[version::kPartNumber] = Current().config.partNumber;
        answer[version::kDeviceVersion] = version::kShippingDeviceVersion;
        size = version::kSize;
        break;
    case kSmbusConfig:
        std::memcpy(answer, Current().smbusConfig, sizeof Current().smbusConfig);
        size = sizeof Current().smbusConfig;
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
    if (length < config::kSize || ChipRefusesFeature(report[0], true))
        return -1;
    std::memcpy(Current().smbusConfig, report, config::kSize);
    return static_cast<int>(length);
}

const std::vector<HostReport>& EmulatedHostReports()
{
    return EmulatedHostReportsOf(0);
}

const std::vector<HostReport>& EmulatedHostReportsOf(int unit)
{
    return g_chips.at(static_cast<size_t>(unit)).hostReports;
}

void EmulatedUnitQueueInReport(const std::vector<uint8_t>& report)
{
    Current().inQueue.push_back(report);
}

int EmulatedRequestsMetBusyChip()
{
    int met = 0;
    for (const Chip& chip : g_chips)
        met += chip.requestsMetBusy;
    return met;
}
