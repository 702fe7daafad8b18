// The HID transport answered from a captured run (replay.h).
#include "clock/device_time.h"
#include "emulator/hex_bytes.h"
#include "hidsmbus/cp2112_reports.h"
#include "hidsmbus/hid_transport.h"
#include "hidsmbus/report_descriptor_lengths.h"
#include "tests/replay_face/replay.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>

struct HidTransportDevice {
    int unused = 0;
};

namespace {

constexpr const char* kReplayPath = "replay:bridge";

CapturedBridge g_bridge;
size_t g_next = 0;                            // the first exchange not yet reached
std::deque<const ReportExchange*> g_arrived;  // IN reports that came before a request the program sent
size_t g_sent = 0;                            // reports the program has sent or asked for
std::string g_difference;
// Where the capture's time stands on the program's clock: set at the program's first request, so
// that from there both clocks run alike.
bool g_clockSet = false;
int64_t g_captureToProgramUs = 0;

// The program's clock set on, when it is not there yet, to the time the captured program acted on
// `answer`: its next request after it, the nearest the capture comes to when it looked at its clock
// (the answer's own time is the bus's, before the program woke to it). So every decision that
// hangs on time (a read given up at its deadline) comes out as it did where the capture was taken,
// however fast or slow this machine is.
void CatchUpWith(const ReportExchange& answer)
{
    uint64_t actedUs = answer.timeUs;
    for (size_t i = g_next; i < g_bridge.exchanges.size(); ++i) {
        const ReportExchange& next = g_bridge.exchanges[i];
        if (next.kind != ExchangeKind::InReport && next.kind != ExchangeKind::Gone) {
            actedUs = std::max(actedUs, next.timeUs);
            break;
        }
    }
    const int64_t at = static_cast<int64_t>(actedUs) + g_captureToProgramUs;
    const auto now = static_cast<int64_t>(NowUs());
    if (g_clockSet && now < at)
        PassDeviceTimeUs(static_cast<uint64_t>(at - now));
}

std::string Shown(ExchangeKind kind, const uint8_t* report, size_t length)
{
    if (kind == ExchangeKind::Gone)
        return ExchangeKindName(kind);
    const size_t shown = kind == ExchangeKind::GetFeature ? std::min<size_t>(length, 1) : ActedOnLength(report, length);
    return std::string(ExchangeKindName(kind)) + " " + (shown == 0 ? "(nothing)" : HexBytes(report, shown));
}

std::string Shown(const ReportExchange& captured)
{
    return captured.kind == ExchangeKind::GetFeature
               ? Shown(captured.kind, &captured.reportId, 1)
               : Shown(captured.kind, captured.report.data(), captured.report.size());
}

// The next exchange the program must make; the IN reports before it have arrived by then.
const ReportExchange* NextRequest()
{
    while (g_next < g_bridge.exchanges.size() && g_bridge.exchanges[g_next].kind == ExchangeKind::InReport)
        g_arrived.push_back(&g_bridge.exchanges[g_next++]);
    return g_next < g_bridge.exchanges.size() ? &g_bridge.exchanges[g_next] : nullptr;
}

bool SameBytes(const ReportExchange& captured, ExchangeKind kind, const uint8_t* report, size_t length)
{
    if (kind == ExchangeKind::GetFeature)
        return length > 0 && captured.reportId == report[0];
    const size_t came = ActedOnLength(report, length);
    const size_t was = ActedOnLength(captured.report.data(), captured.report.size());
    return came == was && std::equal(report, report + came, captured.report.begin());
}

// Matches what the program sends against the capture; the captured exchange, or null once the
// replay has ended.
const ReportExchange* Match(ExchangeKind kind, const uint8_t* report, size_t length)
{
    if (!g_difference.empty())
        return nullptr;
    ++g_sent;
    const ReportExchange* captured = NextRequest();
    const std::string came = Shown(kind, report, length);
    if (captured == nullptr) {
        g_difference = "report " + std::to_string(g_sent) + ": the capture has ended; came " + came;
        return nullptr;
    }
    if (captured->kind == ExchangeKind::Gone)
        return captured;  // failed: nothing reaches a bridge that has left the bus
    if (captured->kind != kind || !SameBytes(*captured, kind, report, length)) {
        g_difference = "report " + std::to_string(g_sent) + " (capture packet " + std::to_string(captured->packet) +
                       "): captured " + Shown(*captured) + "; came " + came;
        return nullptr;
    }
    ++g_next;
    // No frame time of its own: the capture's times already hold the bus's, and the clock is set on
    // to them as answers are handed.
    if (!g_clockSet) {
        g_captureToProgramUs = static_cast<int64_t>(NowUs()) - static_cast<int64_t>(captured->timeUs);
        g_clockSet = true;
    }
    return captured;
}

// A request fails where the capture shows it refused, or the bridge gone.
bool Refused(const ReportExchange* captured)
{
    return captured == nullptr || captured->failed || captured->kind == ExchangeKind::Gone;
}

}  // namespace

size_t ActedOnLength(const uint8_t* report, size_t length)
{
    using namespace cp2112;
    if (length == 0)
        return 0;
    size_t acted = length;
    switch (report[0]) {
    case kSmbusConfig:
        acted = config::kSize;
        break;
    case kDataRead:
        acted = address_read::kBytesToRead + 2;  // address, then a 2-byte count
        break;
    case kAddressRead:
        acted = length > address_read::kRegisterLength
                    ? address_read::kRegister +
                          std::min<size_t>(report[address_read::kRegisterLength], address_read::kMaxRegisterLength)
                    : length;
        break;
    case kForceReadResponse:
        acted = force_read::kBytesWanted + 2;
        break;
    case kDataWrite:
        acted = length > data_write::kCount
                    ? data_write::kData + std::min<size_t>(report[data_write::kCount], data_write::kMaxData)
                    : length;
        break;
    case kTransferStatusRequest:
    case kCancelTransfer:
        acted = kRequestFlag + 1;
        break;
    default:
        // A report the tool does not send: all of it but trailing padding.
        while (acted > 1 && report[acted - 1] == 0)
            --acted;
        break;
    }
    return std::min(acted, length);
}

void ReplayStart(const CapturedBridge& bridge)
{
    g_bridge = bridge;
    g_next = 0;
    g_arrived.clear();
    g_sent = 0;
    g_difference.clear();
    g_clockSet = false;
    g_captureToProgramUs = 0;
}

const std::string& ReplayDifference()
{
    return g_difference;
}

std::string ReplayEnd()
{
    if (!g_difference.empty())
        return g_difference;
    const ReportExchange* left = NextRequest();
    if (left == nullptr || left->kind == ExchangeKind::Gone)
        return "";
    const auto count = std::count_if(
        g_bridge.exchanges.begin() + static_cast<std::ptrdiff_t>(g_next), g_bridge.exchanges.end(),
        [](const ReportExchange& e) { return e.kind != ExchangeKind::InReport && e.kind != ExchangeKind::Gone; });
    return "the program ended after " + std::to_string(g_sent) + " reports; the capture has " + std::to_string(count) +
           " more, the first (capture packet " + std::to_string(left->packet) + "): " + Shown(*left);
}

std::vector<HidSmbusListing> HidTransportList(uint16_t vid, uint16_t pid)
{
    if (vid != 0x10C4 || pid != 0x1A22)
        return {};
    HidSmbusListing listing;
    listing.path = kReplayPath;
    listing.hasSerial = !g_bridge.serial.empty();
    listing.serial = g_bridge.serial;
    listing.manufacturer = g_bridge.manufacturer;
    listing.product = g_bridge.product;
    listing.slot = g_bridge.slot.empty() ? listing.path : g_bridge.slot;
    listing.slotIsPath = g_bridge.slot.empty() || g_bridge.slotIsPath;
    return {listing};
}

HidTransportDevice* HidTransportOpen(const std::string& path, bool* inUse)
{
    *inUse = false;
    return path == kReplayPath ? new HidTransportDevice : nullptr;
}

int HidTransportWrite(HidTransportDevice*, const uint8_t* report, size_t length)
{
    return Refused(Match(ExchangeKind::OutReport, report, length)) ? -1 : static_cast<int>(length);
}

int HidTransportRead(HidTransportDevice*, uint8_t* report, size_t capacity, int timeoutMs)
{
    if (!g_difference.empty())
        return -1;
    const ReportExchange* next = NextRequest();
    if (g_arrived.empty() && next != nullptr && next->kind == ExchangeKind::Gone)
        return -1;
    if (g_arrived.empty()) {
        // Nothing came before the program's next request: its read ran out.
        PassDeviceTimeUs(static_cast<uint64_t>(std::max(timeoutMs, 0)) * 1000);
        return 0;
    }
    const ReportExchange* in = g_arrived.front();
    g_arrived.pop_front();
    const size_t got = std::min(capacity, in->report.size());
    std::memcpy(report, in->report.data(), got);
    CatchUpWith(*in);
    return static_cast<int>(got);
}

int HidTransportGetFeature(HidTransportDevice*, uint8_t* report, size_t length)
{
    const ReportExchange* captured = Match(ExchangeKind::GetFeature, report, length);
    if (Refused(captured))
        return -1;
    CatchUpWith(*captured);
    const size_t got = std::min(length, captured->report.size());
    std::memcpy(report, captured->report.data(), got);
    return static_cast<int>(got);
}

int HidTransportSetFeature(HidTransportDevice*, const uint8_t* report, size_t length)
{
    const ReportExchange* captured = Match(ExchangeKind::SetFeature, report, length);
    if (Refused(captured))
        return -1;
    // A feature report is a control transfer the call waits out, as it waits for an answer.
    CatchUpWith(*captured);
    return static_cast<int>(length);
}

bool HidTransportReportLengths(HidTransportDevice*, HidReportLengths* lengths)
{
    return !g_bridge.reportDescriptor.empty() &&
           ReportLengthsFromDescriptor(g_bridge.reportDescriptor.data(), g_bridge.reportDescriptor.size(), lengths);
}

bool HidTransportAccessDenied(const std::string&)
{
    return false;
}

void HidTransportClose(HidTransportDevice* device)
{
    delete device;
}
