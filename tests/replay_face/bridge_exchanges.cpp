// Pairs each request block's submission with its completion (USBPcap may add data stages between
// them), then keeps the bridge's HID traffic. Enumeration requests give its identity only.
#include "tests/replay_face/bridge_exchanges.h"

#include "emulator/hid_class_requests.h"

#include <linux/usb/ch9.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace {

using namespace hid_class;

// The exact bmRequestType byte a HID SET_REPORT carries, host to interface; a request with any
// other type byte is not taken as a report, even with the right request code.
constexpr uint8_t kClassToInterfaceOut = USB_DIR_OUT | USB_TYPE_CLASS | USB_RECIP_INTERFACE;
constexpr uint8_t kClassToInterfaceIn = USB_DIR_IN | USB_TYPE_CLASS | USB_RECIP_INTERFACE;
// The vendor and product IDs a device descriptor must show for PickDevice to take its device as
// the bridge when no address is given.
constexpr uint16_t kBridgeVendor = 0x10C4;
constexpr uint16_t kBridgeProduct = 0x1A22;

// A request block from submission to completion.
struct Transfer {
    // Points into the packets vector given to PairTransfers, so that vector must outlive the
    // transfers; the setup bytes, bus, device and time are all read from this packet.
    const UsbPacket* first = nullptr;
    size_t begins = 0;  // index of its first packet
    size_t ends = 0;    // index of its completion
    bool complete = false;
    bool failed = false;
    // Set when any completion of the transfer said the device was no longer there;
    // FindBridgeExchanges turns this into a Gone exchange.
    bool gone = false;
    std::vector<uint8_t> out;
    std::vector<uint8_t> in;

    // For a control transfer the direction comes from bit 7 of the setup's bmRequestType, and one
    // seen without setup bytes counts as OUT; other transfers take it from bit 7 of the endpoint
    // address.
    bool IsIn() const
    {
        return first->transfer == UsbTransfer::Control ? first->hasSetup && (first->setup[0] & USB_DIR_IN) != 0
                                                       : (first->endpoint & USB_DIR_IN) != 0;
    }
    uint8_t RequestType() const { return first->setup[0]; }
    uint8_t Request() const { return first->setup[1]; }
    uint8_t ValueLow() const { return first->setup[2]; }
    uint8_t ValueHigh() const { return first->setup[3]; }
};

// Packets are matched by request id while a transfer is open. For example, a USBPcap control IN is
// a setup-stage submission, which opens the transfer, then a stage-1 completion that adds the IN
// data, then the status-stage completion that closes it.
std::vector<Transfer> PairTransfers(const std::vector<UsbPacket>& packets)
{
    std::vector<Transfer> transfers;
    std::map<uint64_t, size_t> open;  // request id to its transfer while it is under way
    for (size_t index = 0; index < packets.size(); ++index) {
        const UsbPacket& packet = packets[index];
        auto found = open.find(packet.request);
        if (!packet.completion) {
            // A new request, or USBPcap's data stage of one under way.
            if (found == open.end() || packet.hasSetup) {
                transfers.push_back({&packet, index, index, false, false, false, {}, {}});
                found = open.insert_or_assign(packet.request, transfers.size() - 1).first;
            }
            Transfer& transfer = transfers[found->second];
            transfer.out.insert(transfer.out.end(), packet.data.begin(), packet.data.end());
            // A usbmon 'E' event is a submission that failed, and no completion follows it, so it
            // closes the transfer here.
            if (packet.failed) {
                transfer.complete = transfer.failed = true;
                transfer.ends = index;
                open.erase(found);
            }
            continue;
        }
        // Its first packet is then the completion itself, which has no setup bytes, so a control
        // transfer begun this way counts as OUT and IsGetDescriptor never accepts it.
        if (found == open.end()) {
            // Submitted before the capture began.
            transfers.push_back({&packet, index, index, false, false, false, {}, {}});
            found = open.insert_or_assign(packet.request, transfers.size() - 1).first;
        }
        Transfer& transfer = transfers[found->second];
        if (transfer.IsIn())
            transfer.in.insert(transfer.in.end(), packet.data.begin(), packet.data.end());
        transfer.failed = transfer.failed || packet.failed;
        transfer.gone = transfer.gone || packet.gone;
        if (packet.stage == 1)
            continue;  // USBPcap's data stage on its way back; the status stage ends the transfer
        transfer.complete = true;
        transfer.ends = index;
        open.erase(found);
    }
    return transfers;
}

// True only for a completed, unfailed GET_DESCRIPTOR control request from device to host whose
// wValue high byte names descriptor type `type`.
bool IsGetDescriptor(const Transfer& transfer, uint8_t type)
{
    return transfer.first->transfer == UsbTransfer::Control && transfer.first->hasSetup && transfer.complete &&
           !transfer.failed && (transfer.RequestType() & USB_DIR_IN) != 0 &&
           transfer.Request() == USB_REQ_GET_DESCRIPTOR && transfer.ValueHigh() == type;
}

using DeviceKey = std::pair<uint16_t, uint16_t>;  // bus, address

std::string DeviceName(const DeviceKey& key)
{
    return std::to_string(key.first) + "." + std::to_string(key.second);
}

// With an address, the candidates are that address on every bus; without one, the devices whose
// descriptor bytes 8–11 (idVendor, idProduct, little-endian) match the bridge. `problem` is
// written only on failure.
bool PickDevice(const std::vector<Transfer>& transfers, uint16_t device, DeviceKey* picked, std::string* problem)
{
    std::set<DeviceKey> bridges, withAddress;
    for (const Transfer& transfer : transfers) {
        const DeviceKey key{transfer.first->bus, transfer.first->device};
        // Address 0 belongs to a device that is still enumerating and can be any device, so it is
        // never a candidate.
        if (key.second == 0)
            continue;  // not yet addressed: enumeration
        if (device != 0 && key.second == device)
            withAddress.insert(key);
        if (IsGetDescriptor(transfer, USB_DT_DEVICE) && transfer.in.size() >= 12 &&
            ((transfer.in[9] << 8) | transfer.in[8]) == kBridgeVendor &&
            ((transfer.in[11] << 8) | transfer.in[10]) == kBridgeProduct)
            bridges.insert(key);
    }
    const std::set<DeviceKey>& candidates = device != 0 ? withAddress : bridges;
    if (candidates.size() == 1) {
        *picked = *candidates.begin();
        return true;
    }
    // Only reached when more than one bus has a device at that address; the first of them, in set
    // order, that gave the bridge's descriptor wins.
    if (device != 0 && !candidates.empty()) {
        // The same address on two buses: the one that says it is the bridge.
        for (const DeviceKey& key : candidates) {
            if (bridges.count(key) != 0) {
                *picked = key;
                return true;
            }
        }
    }
    if (candidates.empty()) {
        *problem = device != 0 ? "the capture holds no traffic of device " + std::to_string(device)
                               : "the capture holds no device descriptor of 10c4:1a22 (it began after the "
                                 "bridge was plugged in?): name the bridge's device address";
    } else {
        *problem = "the capture holds " + std::to_string(candidates.size()) + " devices that could be the bridge (";
        // Lists the candidates as bus.address, comma-separated, without a comma before the first.
        for (const DeviceKey& key : candidates)
            *problem += (key == *candidates.begin() ? "" : ", ") + DeviceName(key);
        *problem += "): name the bridge's device address";
    }
    return false;
}

// A string descriptor's UTF-16LE text, kept to what a std::string of bytes shows (the bridge's
// strings are ASCII).
std::string StringOf(const std::vector<uint8_t>& descriptor)
{
    std::string text;
    // bLength is clamped to the bytes received. For example, [8,3,'A',0,'B',0,'C',0] gives length
    // 8; code units are read at 2, 4 and 6, so the text is "ABC". A trailing odd byte is dropped.
    const size_t length = descriptor.empty() ? 0 : std::min<size_t>(descriptor[0], descriptor.size());
    for (size_t at = 2; at + 1 < length; at += 2) {
        const unsigned unit = descriptor[at] | (static_cast<unsigned>(descriptor[at + 1]) << 8);
        text.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    }
    return text;
}

// Later descriptors replace earlier ones. String index 0 is the language list, so it is skipped.
// Bytes 14–16 of the device descriptor are the manufacturer, product and serial string indexes; an
// index never fetched yields an empty string through operator[].
void TakeIdentity(const std::vector<Transfer>& transfers, const DeviceKey& key, CapturedBridge* bridge)
{
    std::map<uint8_t, std::string> strings;
    std::vector<uint8_t> deviceDescriptor;
    for (const Transfer& transfer : transfers) {
        if (DeviceKey{transfer.first->bus, transfer.first->device} != key)
            continue;
        if (IsGetDescriptor(transfer, USB_DT_DEVICE) && transfer.in.size() >= 17)
            deviceDescriptor = transfer.in;
        else if (IsGetDescriptor(transfer, USB_DT_STRING) && transfer.ValueLow() != 0)
            strings[transfer.ValueLow()] = StringOf(transfer.in);
        else if (IsGetDescriptor(transfer, kReportDescriptor))
            bridge->reportDescriptor = transfer.in;
    }
    if (deviceDescriptor.size() >= 17) {
        bridge->manufacturer = strings[deviceDescriptor[14]];
        bridge->product = strings[deviceDescriptor[15]];
        bridge->serial = strings[deviceDescriptor[16]];
    }
}

}  // namespace

// The switch covers every enumerator; the final return only catches a value outside them.
const char* ExchangeKindName(ExchangeKind kind)
{
    switch (kind) {
    case ExchangeKind::OutReport:
        return "interrupt OUT report";
    case ExchangeKind::InReport:
        return "interrupt IN report";
    case ExchangeKind::SetFeature:
        return "feature report SET";
    case ExchangeKind::GetFeature:
        return "feature report GET";
    case ExchangeKind::Gone:
        return "the bridge left the bus";
    }
    return "report";
}

// `bridge` is overwritten only after a device is picked, so on failure it is left as the caller
// passed it.
bool FindBridgeExchanges(const std::vector<UsbPacket>& packets, uint16_t device, CapturedBridge* bridge,
                         std::string* problem)
{
    const std::vector<Transfer> transfers = PairTransfers(packets);
    DeviceKey key;
    if (!PickDevice(transfers, device, &key, problem))
        return false;
    *bridge = CapturedBridge{};
    bridge->bus = key.first;
    bridge->device = key.second;
    TakeIdentity(transfers, key, bridge);

    // Each exchange at the packet where the host met it, so that the order is the host's.
    std::vector<std::pair<size_t, ReportExchange>> placed;
    for (const Transfer& transfer : transfers) {
        const UsbPacket& first = *transfer.first;
        // A transfer with no completion in the capture is dropped, wherever it began.
        if (DeviceKey{first.bus, first.device} != key || !transfer.complete)
            continue;
        ReportExchange exchange;
        exchange.packet = first.number;
        exchange.timeUs = first.timeUs;
        exchange.failed = transfer.failed;
        // A report the host sent, or a feature report it asked for, stays placed at its
        // submission; only IN reports and Gone move to their completion.
        size_t at = transfer.begins;
        if (first.transfer == UsbTransfer::Control && first.hasSetup) {
            const bool setReport = transfer.RequestType() == kClassToInterfaceOut && transfer.Request() == kSetReport;
            const bool getReport = transfer.RequestType() == kClassToInterfaceIn && transfer.Request() == kGetReport;
            if (setReport && transfer.ValueHigh() == kFeatureReport)
                exchange.kind = ExchangeKind::SetFeature;
            else if (setReport && transfer.ValueHigh() == kOutputReport)
                exchange.kind = ExchangeKind::OutReport;
            else if (getReport && transfer.ValueHigh() == kFeatureReport)
                exchange.kind = ExchangeKind::GetFeature;
            else
                continue;
            // A GET takes the device's answer, a SET the bytes the host sent; for USBPcap the
            // setup bytes are already stripped from these.
            exchange.report = exchange.kind == ExchangeKind::GetFeature ? transfer.in : transfer.out;
        } else if (first.transfer == UsbTransfer::Interrupt && !transfer.IsIn()) {
            exchange.kind = ExchangeKind::OutReport;
            exchange.report = transfer.out;
        } else if (first.transfer == UsbTransfer::Interrupt && transfer.gone) {
            // The IN report the host waited for never came: the device went away.
            exchange.kind = ExchangeKind::Gone;
            at = transfer.ends;
            exchange.packet = packets[at].number;
            exchange.timeUs = packets[at].timeUs;
        } else if (first.transfer == UsbTransfer::Interrupt && !transfer.failed && !transfer.in.empty()) {
            // An IN report counts from its arrival; one that ended in error (unlinked at a close) never came.
            exchange.kind = ExchangeKind::InReport;
            exchange.report = transfer.in;
            at = transfer.ends;
            exchange.packet = packets[at].number;
            exchange.timeUs = packets[at].timeUs;
        } else {
            continue;
        }
        // For example, a GET for feature report 5 gets ID 5 from wValue's low byte, while an OUT
        // report whose bytes are [0x14, ...] gets 0x14. An empty report gets 0.
        exchange.reportId = exchange.kind == ExchangeKind::GetFeature ? transfer.ValueLow()
                            : exchange.report.empty()                 ? 0
                                                                      : exchange.report[0];
        placed.emplace_back(at, std::move(exchange));
    }
    // Sorting by packet index puts each IN report where it arrived among the requests; the sort is
    // stable, so exchanges at equal positions keep transfer order.
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [at, exchange] : placed)
        bridge->exchanges.push_back(std::move(exchange));
    return true;
}
