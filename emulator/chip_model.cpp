#include "emulator/chip_model.h"

#include "clock/device_time.h"
#include "clock/wait.h"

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

// A report for the host, handed over from now on (or, late, after the configured time).
void Queue(ChipModel& chip, std::vector<uint8_t> report)
{
    const uint64_t dueUs = NowUs() + static_cast<uint64_t>(chip.config.lateAnswersMs) * 1000;
    chip.inQueue.push_back(QueuedInReport{std::move(report), dueUs});
}

void Record(ChipModel& chip, HostReport::Kind kind, const uint8_t* report, size_t length)
{
    if (chip.config.recordTraffic)
        chip.hostReports.push_back(HostReport{kind, std::vector<uint8_t>(report, report + length)});
}

// A report of an ID the host never asked for.
void QueueUnknownReport(ChipModel& chip)
{
    if (chip.config.strayInReports)
        Queue(chip, Report({0x42, 0xEE}));
}

// A status response nobody asked for; the host must not take it for the answer to its next request.
void QueueStaleStatus(ChipModel& chip)
{
    if (chip.config.strayInReports)
        Queue(chip, StatusResponse(kS0Failed, kS1EndWriteIncomplete, 0));
}

// Bus time of `bits` bit times at the configured bit rate.
uint64_t BitsUs(const ChipModel& chip, uint64_t bits)
{
    uint32_t rate = GetBigEndian32(&chip.smbusConfig[config::kBitRate]);
    if (rate == 0)
        rate = kDefaultBitRate;
    return bits * 1000000 / rate;
}

bool SclLowTimeoutOn(const ChipModel& chip)
{
    return chip.smbusConfig[config::kSclLowTimeout] != 0;
}

// A start, the address byte and a stop, tried once and then once per configured retry.
void NotAcknowledged(ChipModel& chip, uint64_t now)
{
    const uint64_t tries = 1 + GetBigEndian16(&chip.smbusConfig[config::kTransferRetries]);
    chip.transfer.acknowledged = false;
    chip.transfer.phaseUs = now;
    chip.transfer.endUs = now + tries * BitsUs(chip, 1 + 9 + 1);
}

// The board holds the clock for `stretchUs` at `at`. False when that runs into the SCL-low time-out:
// the transfer then ends failed at the time-out.
bool Stretch(ChipModel& chip, uint64_t& at, uint64_t stretchUs)
{
    if (SclLowTimeoutOn(chip) && stretchUs > kSclLowTimeoutUs) {
        chip.transfer.sclLowTimeout = true;
        chip.transfer.endUs = at + kSclLowTimeoutUs;
        return false;
    }
    at += stretchUs;
    return true;
}

void AddressRead(ChipModel& chip, BoardModel& board, const uint8_t* report, uint64_t now)
{
    const uint8_t address = report[address_read::kAddress];
    const uint16_t wanted = GetBigEndian16(&report[address_read::kBytesToRead]);
    const uint8_t registerLength = report[address_read::kRegisterLength];
    chip.transfer = ChipTransfer{};
    chip.transfer.started = true;
    chip.transfer.isRead = true;
    std::vector<uint8_t> answer;
    if (!BoardRead(board, address, report[address_read::kRegister], answer)) {
        NotAcknowledged(chip, now);
        return;
    }
    chip.transfer.acknowledged = true;
    // The master clocks `wanted` bytes; past the board's answer the bus reads idle-high.
    answer.resize(wanted, 0xFF);
    const int delivered = std::max(0, static_cast<int>(wanted) + chip.config.readBytesDelta);
    answer.resize(static_cast<size_t>(delivered), 0xA5);
    // Start, address, register bytes, repeated start, address; then the board's answer, byte by byte.
    uint64_t at = now + BitsUs(chip, 1 + 9 + 9 * static_cast<uint64_t>(registerLength) + 1 + 9);
    chip.transfer.phaseUs = at;
    if (!Stretch(chip, at, static_cast<uint64_t>(chip.config.readStretchMs) * 1000))
        return;
    for (uint8_t byte : answer) {
        if (!Stretch(chip, at, static_cast<uint64_t>(chip.config.readByteStretchMs) * 1000))
            return;
        at += BitsUs(chip, 9);
        chip.transfer.data.push_back(byte);
        chip.transfer.byteDoneUs.push_back(at);
    }
    chip.transfer.endUs = at + BitsUs(chip, 1);
}

int DataWrite(ChipModel& chip, BoardModel& board, const uint8_t* report, uint64_t now)
{
    ++chip.dataWrites;
    if (chip.config.pullCableAtWrite > 0 && chip.dataWrites >= chip.config.pullCableAtWrite)
        chip.cablePulled = true;
    const uint8_t count = report[data_write::kCount];
    if (chip.cablePulled || count < 1 || count > data_write::kMaxData)
        return -1;
    const uint8_t* bytes = &report[data_write::kData];
    if (chip.config.refuseCommand >= 0 && bytes[0] == chip.config.refuseCommand)
        return -1;
    chip.transfer = ChipTransfer{};
    chip.transfer.started = true;
    if (!BoardWrite(board, report[data_write::kAddress], bytes, count)) {
        NotAcknowledged(chip, now);
        return 0;
    }
    chip.transfer.acknowledged = true;
    chip.transfer.phaseUs = now + BitsUs(chip, 1 + 9);
    uint64_t at = chip.transfer.phaseUs + BitsUs(chip, 9 * static_cast<uint64_t>(count));
    if (Stretch(chip, at, static_cast<uint64_t>(chip.config.writeStretchMs) * 1000))
        chip.transfer.endUs = at + BitsUs(chip, 1);
    return 0;
}

bool Busy(const ChipModel& chip, uint64_t now)
{
    return chip.transfer.started && now < chip.transfer.endUs;
}

size_t BytesArrived(const ChipModel& chip, uint64_t now)
{
    size_t arrived = 0;
    while (arrived < chip.transfer.byteDoneUs.size() && chip.transfer.byteDoneUs[arrived] <= now)
        ++arrived;
    return arrived;
}

// S0 and S1 of the transfer status at `now`.
void Status(const ChipModel& chip, uint64_t now, uint8_t* s0, uint8_t* s1)
{
    if (!chip.transfer.started) {
        *s0 = kS0Idle;
        *s1 = 0;
    } else if (Busy(chip, now)) {
        *s0 = kS0Busy;
        if (!chip.transfer.acknowledged)
            *s1 = kS1BusyAddressNacked;
        else if (now < chip.transfer.phaseUs)
            *s1 = kS1BusyAddressAcked;
        else
            *s1 = chip.transfer.isRead ? kS1BusyReading : kS1BusyWriting;
    } else if (!chip.transfer.acknowledged || chip.transfer.sclLowTimeout) {
        *s0 = kS0Failed;
        *s1 = chip.transfer.sclLowTimeout ? kS1EndBusNotFree : kS1EndTimeout;
    } else {
        *s0 = kS0Complete;
        *s1 = kS1EndSucceededAfterRetries;
    }
}

void StatusRequest(ChipModel& chip, uint64_t now)
{
    uint8_t s0 = 0, s1 = 0;
    Status(chip, now, &s0, &s1);
    const uint16_t bytes = static_cast<uint16_t>(BytesArrived(chip, now));
    QueueUnknownReport(chip);
    Queue(chip, StatusResponse(s0, s1, bytes));
}

// One read response per forced read, holding the bytes that have arrived and not yet been sent.
void ForceReadResponse(ChipModel& chip, const uint8_t* report, uint64_t now)
{
    if (chip.config.readResponsesNeverCome)
        return;
    QueueUnknownReport(chip);
    ChipTransfer& transfer = chip.transfer;
    uint8_t s0 = 0, s1 = 0;
    Status(chip, now, &s0, &s1);
    // A response fetched after a good transfer says idle.
    const uint8_t responseStatus = s0 == kS0Complete ? static_cast<uint8_t>(kS0Idle) : s0;
    size_t count = 0;
    if (transfer.started && transfer.isRead && ++transfer.forcedReads > chip.config.emptyReadResponses) {
        size_t wanted = GetBigEndian16(&report[force_read::kBytesWanted]);
        // Surplus bytes beyond what was asked are the fault "the device sends more than asked".
        if (chip.config.readBytesDelta > 0)
            wanted += static_cast<size_t>(chip.config.readBytesDelta);
        const size_t piece =
            static_cast<size_t>(std::clamp(chip.config.readPieceSize, 1, static_cast<int>(read_response::kMaxData)));
        count = std::min({BytesArrived(chip, now) - transfer.handedOut, wanted, piece});
    }
    std::vector<uint8_t> response = ReadResponse(responseStatus, static_cast<uint8_t>(count));
    if (count > 0) {
        std::memcpy(&response[read_response::kData], &transfer.data[transfer.handedOut], count);
        transfer.handedOut += count;
        if (chip.config.malformedReadCount)
            response[read_response::kCount] = 200;
    }
    Queue(chip, response);
    if (chip.config.trailingEmptyResponse && count > 0 && !Busy(chip, now) &&
        transfer.handedOut == transfer.data.size())
        Queue(chip, ReadResponse(kS0Idle, 0));
    QueueStaleStatus(chip);
}

}  // namespace

void ChipReset(ChipModel& chip, const EmulatedUnitConfig& config)
{
    chip.config = config;
    chip.hostReports.clear();
    chip.requestsMetBusy = 0;
    ChipPowerCycle(chip);
    chip.config.pullCableAtWrite = config.pullCableAtWrite;
}

void ChipPowerCycle(ChipModel& chip)
{
    chip.inQueue.clear();
    chip.transfer = ChipTransfer{};
    chip.dataWrites = 0;
    chip.cablePulled = false;
    chip.config.pullCableAtWrite = 0;
    std::memset(chip.smbusConfig, 0, sizeof chip.smbusConfig);
    chip.smbusConfig[0] = kSmbusConfig;
}

int ChipTakeOutReport(ChipModel& chip, BoardModel& board, const uint8_t* report, size_t length)
{
    Record(chip, HostReport::Out, report, length);
    if (chip.cablePulled || length < 1)
        return -1;
    // The chip's interrupt OUT endpoint takes 64-byte reports; shorter ones are read as zero-padded.
    uint8_t full[kReportSize] = {};
    std::memcpy(full, report, std::min(length, kReportSize));
    // One transfer at a time: a new one waits for the bus, and so does the host's write.
    const uint64_t holdUs = ChipHoldsRequestUs(chip, full, sizeof full);
    if (holdUs > 0) {
        ++chip.requestsMetBusy;
        PassDeviceTimeUs(holdUs);
    }
    const uint64_t now = NowUs();
    switch (full[0]) {
    case kAddressRead:
        if ((full[address_read::kAddress] & 1) != 0 || full[address_read::kRegisterLength] < 1 ||
            full[address_read::kRegisterLength] > address_read::kMaxRegisterLength)
            return -1;
        AddressRead(chip, board, full, now);
        break;
    case kForceReadResponse:
        ForceReadResponse(chip, full, now);
        break;
    case kDataWrite:
        if (DataWrite(chip, board, full, now) != 0)
            return -1;
        break;
    case kTransferStatusRequest:
        StatusRequest(chip, now);
        break;
    case kCancelTransfer:
        chip.transfer = ChipTransfer{};
        break;
    default:
        break;
    }
    return static_cast<int>(length);
}

uint64_t ChipHoldsRequestUs(const ChipModel& chip, const uint8_t* report, size_t length)
{
    const uint64_t now = NowUs();
    if (length < 1 || (report[0] != kDataRead && report[0] != kAddressRead && report[0] != kDataWrite) ||
        !Busy(chip, now))
        return 0;
    return chip.transfer.endUs - now;
}

int ChipGiveInReport(ChipModel& chip, uint8_t* report, size_t capacity, int timeoutMs)
{
    if (chip.cablePulled)
        return -1;
    const std::optional<uint64_t> dueUs = ChipNextInReportUs(chip);
    const uint64_t now = NowUs();
    if (!dueUs || *dueUs > now) {
        // Nothing will come, or not before the host gives up: the wait runs to its end on the
        // (possibly virtual) clock, and a wait without end would never return on real hardware either.
        if (!dueUs && timeoutMs < 0)
            return -1;
        if (!dueUs || (timeoutMs >= 0 && *dueUs > now + static_cast<uint64_t>(timeoutMs) * 1000)) {
            if (timeoutMs > 0)
                WaitMs(static_cast<uint32_t>(timeoutMs));
            return 0;
        }
        PassDeviceTimeUs(*dueUs - now);
    }
    std::vector<uint8_t> next = std::move(chip.inQueue.front().bytes);
    chip.inQueue.pop_front();
    size_t length = std::min(capacity, next.size());
    std::memcpy(report, next.data(), length);
    return static_cast<int>(length);
}

std::optional<uint64_t> ChipNextInReportUs(const ChipModel& chip)
{
    if (chip.inQueue.empty())
        return std::nullopt;
    return chip.inQueue.front().dueUs;
}

bool ChipRefusesFeature(const ChipModel& chip, uint8_t reportId, bool isSet)
{
    if (chip.cablePulled)
        return true;
    if (isSet)
        return reportId != kSmbusConfig || chip.config.configRefused;
    if (reportId == kGetGpioValues)
        return chip.config.latchUnreadable;
    return reportId != kGetVersionInfo && reportId != kSmbusConfig;
}

bool ChipPullsCableAtNextDataWrite(const ChipModel& chip)
{
    return !chip.cablePulled && chip.config.pullCableAtWrite == chip.dataWrites + 1;
}

int ChipGetFeature(ChipModel& chip, uint8_t* report, size_t length)
{
    Record(chip, HostReport::FeatureGet, report, length);
    if (length < 1 || ChipRefusesFeature(chip, report[0], false))
        return -1;
    uint8_t answer[kReportSize] = {report[0]};
    size_t size = 0;
    switch (report[0]) {
    case kGetGpioValues:
        answer[gpio::kLatch] = chip.config.latch;
        size = gpio::kSize;
        break;
    case kGetVersionInfo:
        answer[version::kPartNumber] = chip.config.partNumber;
        answer[version::kDeviceVersion] = version::kShippingDeviceVersion;
        size = version::kSize;
        break;
    case kSmbusConfig:
        std::memcpy(answer, chip.smbusConfig, sizeof chip.smbusConfig);
        size = sizeof chip.smbusConfig;
        break;
    default:
        return -1;
    }
    size = std::min(size, length);
    std::memcpy(report, answer, size);
    return static_cast<int>(size);
}

int ChipSetFeature(ChipModel& chip, const uint8_t* report, size_t length)
{
    Record(chip, HostReport::FeatureSet, report, length);
    if (length < config::kSize || ChipRefusesFeature(chip, report[0], true))
        return -1;
    std::memcpy(chip.smbusConfig, report, config::kSize);
    return static_cast<int>(length);
}
