#include "emulator/chip_model.h"

#include "clock/device_time.h"
#include "clock/wait.h"
#include "emulator/emulated_unit.h"

#include <algorithm>
#include <cstring>
#include <deque>

using namespace cp2112;

namespace {

constexpr uint32_t kDefaultBitRate = 100000;  // the chip's own setting until the host configures it
constexpr uint64_t kSclLowTimeoutUs = 25000;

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

void Record(EmulatedUnit& unit, HostReport::Kind kind, const uint8_t* report, size_t length)
{
    if (unit.config.recordTraffic)
        unit.chip.hostReports.push_back(HostReport{kind, std::vector<uint8_t>(report, report + length)});
}

// A report of an ID the host never asked for.
void QueueUnknownReport(EmulatedUnit& unit)
{
    if (unit.config.strayInReports)
        unit.chip.inQueue.push_back(Report({0x42, 0xEE}));
}

// A status response nobody asked for; the host must not take it for the answer to its next request.
void QueueStaleStatus(EmulatedUnit& unit)
{
    if (unit.config.strayInReports)
        unit.chip.inQueue.push_back(StatusResponse(kS0Failed, kS1EndWriteIncomplete, 0));
}

// Bus time of `bits` bit times at the configured bit rate.
uint64_t BitsUs(const EmulatedUnit& unit, uint64_t bits)
{
    uint32_t rate = GetBigEndian32(&unit.chip.smbusConfig[config::kBitRate]);
    if (rate == 0)
        rate = kDefaultBitRate;
    return bits * 1000000 / rate;
}

bool SclLowTimeoutOn(const EmulatedUnit& unit)
{
    return unit.chip.smbusConfig[config::kSclLowTimeout] != 0;
}

// A start, the address byte and a stop, tried once and then once per configured retry.
void NotAcknowledged(EmulatedUnit& unit, uint64_t now)
{
    const uint64_t tries = 1 + GetBigEndian16(&unit.chip.smbusConfig[config::kTransferRetries]);
    unit.chip.transfer.acknowledged = false;
    unit.chip.transfer.phaseUs = now;
    unit.chip.transfer.endUs = now + tries * BitsUs(unit, 1 + 9 + 1);
}

// The board holds the clock for `stretchUs` at `at`. False when that runs into the SCL-low time-out:
// the transfer then ends failed at the time-out.
bool Stretch(EmulatedUnit& unit, uint64_t& at, uint64_t stretchUs)
{
    if (SclLowTimeoutOn(unit) && stretchUs > kSclLowTimeoutUs) {
        unit.chip.transfer.sclLowTimeout = true;
        unit.chip.transfer.endUs = at + kSclLowTimeoutUs;
        return false;
    }
    at += stretchUs;
    return true;
}

void AddressRead(EmulatedUnit& unit, const uint8_t* report, uint64_t now)
{
    const uint8_t address = report[address_read::kAddress];
    const uint16_t wanted = GetBigEndian16(&report[address_read::kBytesToRead]);
    const uint8_t registerLength = report[address_read::kRegisterLength];
    unit.chip.transfer = ChipTransfer{};
    unit.chip.transfer.started = true;
    unit.chip.transfer.isRead = true;
    std::vector<uint8_t> answer;
    if (!BoardRead(unit, address, report[address_read::kRegister], answer)) {
        NotAcknowledged(unit, now);
        return;
    }
    unit.chip.transfer.acknowledged = true;
    // The master clocks `wanted` bytes; past the board's answer the bus reads idle-high.
    answer.resize(wanted, 0xFF);
    const int delivered = std::max(0, static_cast<int>(wanted) + unit.config.readBytesDelta);
    answer.resize(static_cast<size_t>(delivered), 0xA5);
    // Start, address, register bytes, repeated start, address; then the board's answer, byte by byte.
    uint64_t at = now + BitsUs(unit, 1 + 9 + 9 * static_cast<uint64_t>(registerLength) + 1 + 9);
    unit.chip.transfer.phaseUs = at;
    if (!Stretch(unit, at, static_cast<uint64_t>(unit.config.readStretchMs) * 1000))
        return;
    for (uint8_t byte : answer) {
        if (!Stretch(unit, at, static_cast<uint64_t>(unit.config.readByteStretchMs) * 1000))
            return;
        at += BitsUs(unit, 9);
        unit.chip.transfer.data.push_back(byte);
        unit.chip.transfer.byteDoneUs.push_back(at);
    }
    unit.chip.transfer.endUs = at + BitsUs(unit, 1);
}

int DataWrite(EmulatedUnit& unit, const uint8_t* report, uint64_t now)
{
    ++unit.chip.dataWrites;
    if (unit.config.pullCableAtWrite > 0 && unit.chip.dataWrites >= unit.config.pullCableAtWrite)
        unit.chip.cablePulled = true;
    const uint8_t count = report[data_write::kCount];
    if (unit.chip.cablePulled || count < 1 || count > data_write::kMaxData)
        return -1;
    const uint8_t* bytes = &report[data_write::kData];
    if (unit.config.refuseCommand >= 0 && bytes[0] == unit.config.refuseCommand)
        return -1;
    unit.chip.transfer = ChipTransfer{};
    unit.chip.transfer.started = true;
    if (!BoardWrite(unit, report[data_write::kAddress], bytes, count)) {
        NotAcknowledged(unit, now);
        return 0;
    }
    unit.chip.transfer.acknowledged = true;
    unit.chip.transfer.phaseUs = now + BitsUs(unit, 1 + 9);
    uint64_t at = unit.chip.transfer.phaseUs + BitsUs(unit, 9 * static_cast<uint64_t>(count));
    if (Stretch(unit, at, static_cast<uint64_t>(unit.config.writeStretchMs) * 1000))
        unit.chip.transfer.endUs = at + BitsUs(unit, 1);
    return 0;
}

bool Busy(const EmulatedUnit& unit, uint64_t now)
{
    return unit.chip.transfer.started && now < unit.chip.transfer.endUs;
}

size_t BytesArrived(const EmulatedUnit& unit, uint64_t now)
{
    size_t arrived = 0;
    while (arrived < unit.chip.transfer.byteDoneUs.size() && unit.chip.transfer.byteDoneUs[arrived] <= now)
        ++arrived;
    return arrived;
}

// S0 and S1 of the transfer status at `now`.
void Status(const EmulatedUnit& unit, uint64_t now, uint8_t* s0, uint8_t* s1)
{
    if (!unit.chip.transfer.started) {
        *s0 = kS0Idle;
        *s1 = 0;
    } else if (Busy(unit, now)) {
        *s0 = kS0Busy;
        if (!unit.chip.transfer.acknowledged)
            *s1 = kS1BusyAddressNacked;
        else if (now < unit.chip.transfer.phaseUs)
            *s1 = kS1BusyAddressAcked;
        else
            *s1 = unit.chip.transfer.isRead ? kS1BusyReading : kS1BusyWriting;
    } else if (!unit.chip.transfer.acknowledged || unit.chip.transfer.sclLowTimeout) {
        *s0 = kS0Failed;
        *s1 = unit.chip.transfer.sclLowTimeout ? kS1EndBusNotFree : kS1EndTimeout;
    } else {
        *s0 = kS0Complete;
        *s1 = kS1EndSucceededAfterRetries;
    }
}

void StatusRequest(EmulatedUnit& unit, uint64_t now)
{
    uint8_t s0 = 0, s1 = 0;
    Status(unit, now, &s0, &s1);
    const uint16_t bytes = static_cast<uint16_t>(BytesArrived(unit, now));
    QueueUnknownReport(unit);
    unit.chip.inQueue.push_back(StatusResponse(s0, s1, bytes));
}

// One read response per forced read, holding the bytes that have arrived and not yet been sent.
void ForceReadResponse(EmulatedUnit& unit, const uint8_t* report, uint64_t now)
{
    if (unit.config.readResponsesNeverCome)
        return;
    QueueUnknownReport(unit);
    ChipTransfer& transfer = unit.chip.transfer;
    uint8_t s0 = 0, s1 = 0;
    Status(unit, now, &s0, &s1);
    // A response fetched after a good transfer says idle.
    const uint8_t responseStatus = s0 == kS0Complete ? static_cast<uint8_t>(kS0Idle) : s0;
    size_t count = 0;
    if (transfer.started && transfer.isRead && ++transfer.forcedReads > unit.config.emptyReadResponses) {
        size_t wanted = GetBigEndian16(&report[force_read::kBytesWanted]);
        // Surplus bytes beyond what was asked are the fault "the device sends more than asked".
        if (unit.config.readBytesDelta > 0)
            wanted += static_cast<size_t>(unit.config.readBytesDelta);
        const size_t piece =
            static_cast<size_t>(std::clamp(unit.config.readPieceSize, 1, static_cast<int>(read_response::kMaxData)));
        count = std::min({BytesArrived(unit, now) - transfer.handedOut, wanted, piece});
    }
    std::vector<uint8_t> response = ReadResponse(responseStatus, static_cast<uint8_t>(count));
    if (count > 0) {
        std::memcpy(&response[read_response::kData], &transfer.data[transfer.handedOut], count);
        transfer.handedOut += count;
        if (unit.config.malformedReadCount)
            response[read_response::kCount] = 200;
    }
    unit.chip.inQueue.push_back(response);
    if (unit.config.trailingEmptyResponse && count > 0 && !Busy(unit, now) &&
        transfer.handedOut == transfer.data.size())
        unit.chip.inQueue.push_back(ReadResponse(kS0Idle, 0));
    QueueStaleStatus(unit);
}

}  // namespace

int ChipTakeOutReport(EmulatedUnit& unit, const uint8_t* report, size_t length)
{
    Record(unit, HostReport::Out, report, length);
    if (unit.chip.cablePulled || length < 1)
        return -1;
    // The chip's interrupt OUT endpoint takes 64-byte reports; shorter ones are read as zero-padded.
    uint8_t full[kReportSize] = {};
    std::memcpy(full, report, std::min(length, kReportSize));
    // One transfer at a time: a new one waits for the bus, and so does the host's write.
    const uint64_t holdUs = ChipHoldsRequestUs(unit, full, sizeof full);
    if (holdUs > 0) {
        ++unit.chip.requestsMetBusy;
        PassDeviceTimeUs(holdUs);
    }
    const uint64_t now = NowUs();
    switch (full[0]) {
    case kAddressRead:
        if ((full[address_read::kAddress] & 1) != 0 || full[address_read::kRegisterLength] < 1 ||
            full[address_read::kRegisterLength] > address_read::kMaxRegisterLength)
            return -1;
        AddressRead(unit, full, now);
        break;
    case kForceReadResponse:
        ForceReadResponse(unit, full, now);
        break;
    case kDataWrite:
        if (DataWrite(unit, full, now) != 0)
            return -1;
        break;
    case kTransferStatusRequest:
        StatusRequest(unit, now);
        break;
    case kCancelTransfer:
        unit.chip.transfer = ChipTransfer{};
        break;
    default:
        break;
    }
    return static_cast<int>(length);
}

uint64_t ChipHoldsRequestUs(const EmulatedUnit& unit, const uint8_t* report, size_t length)
{
    const uint64_t now = NowUs();
    if (length < 1 || (report[0] != kDataRead && report[0] != kAddressRead && report[0] != kDataWrite) ||
        !Busy(unit, now))
        return 0;
    return unit.chip.transfer.endUs - now;
}

int ChipGiveInReport(EmulatedUnit& unit, uint8_t* report, size_t capacity, int timeoutMs)
{
    if (unit.chip.cablePulled)
        return -1;
    if (unit.chip.inQueue.empty()) {
        // Nothing will come: the wait runs to its end on the (possibly virtual) clock, and a wait
        // without end would never return on real hardware either.
        if (timeoutMs < 0)
            return -1;
        if (timeoutMs > 0)
            WaitMs(static_cast<uint32_t>(timeoutMs));
        return 0;
    }
    std::vector<uint8_t> next = std::move(unit.chip.inQueue.front());
    unit.chip.inQueue.pop_front();
    size_t length = std::min(capacity, next.size());
    std::memcpy(report, next.data(), length);
    return static_cast<int>(length);
}

bool ChipRefusesFeature(const EmulatedUnit& unit, uint8_t reportId, bool isSet)
{
    if (unit.chip.cablePulled)
        return true;
    if (isSet)
        return reportId != kSmbusConfig || unit.config.configRefused;
    if (reportId == kGetGpioValues)
        return unit.config.latchUnreadable;
    return reportId != kGetVersionInfo && reportId != kSmbusConfig;
}

bool ChipPullsCableAtNextDataWrite(const EmulatedUnit& unit)
{
    return !unit.chip.cablePulled && unit.config.pullCableAtWrite == unit.chip.dataWrites + 1;
}

int ChipGetFeature(EmulatedUnit& unit, uint8_t* report, size_t length)
{
    Record(unit, HostReport::FeatureGet, report, length);
    if (length < 1 || ChipRefusesFeature(unit, report[0], false))
        return -1;
    uint8_t answer[kReportSize] = {report[0]};
    size_t size = 0;
    switch (report[0]) {
    case kGetGpioValues:
        answer[gpio::kLatch] = unit.config.latch;
        size = gpio::kSize;
        break;
    case kGetVersionInfo:
        answer[version::kPartNumber] = unit.config.partNumber;
        answer[version::kDeviceVersion] = version::kShippingDeviceVersion;
        size = version::kSize;
        break;
    case kSmbusConfig:
        std::memcpy(answer, unit.chip.smbusConfig, sizeof unit.chip.smbusConfig);
        size = sizeof unit.chip.smbusConfig;
        break;
    default:
        return -1;
    }
    size = std::min(size, length);
    std::memcpy(report, answer, size);
    return static_cast<int>(size);
}

int ChipSetFeature(EmulatedUnit& unit, const uint8_t* report, size_t length)
{
    Record(unit, HostReport::FeatureSet, report, length);
    if (length < config::kSize || ChipRefusesFeature(unit, report[0], true))
        return -1;
    std::memcpy(unit.chip.smbusConfig, report, config::kSize);
    return static_cast<int>(length);
}
