// The two capture formats' packet headers. Both are little-endian: the USB monitor's is the host's
// byte order, which libpcap turns into the reader's, and USBPcap's is little-endian by definition.
#include "tests/replay_face/usb_capture.h"

#include <pcap/pcap.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

uint64_t Little(const uint8_t* at, size_t bytes)
{
    uint64_t value = 0;
    for (size_t i = bytes; i-- > 0;)
        value = (value << 8) | at[i];
    return value;
}

// The USB monitor's header: 48 bytes, 64 in the memory-mapped form (its last 16 bytes are of no use
// here). Offsets as the kernel's usbmon documentation gives them.
namespace usbmon {
constexpr size_t kId = 0;
constexpr size_t kEventType = 8;  // 'S' submission, 'C' completion, 'E' submission error
constexpr size_t kTransferType = 9;
constexpr size_t kEndpoint = 10;
constexpr size_t kDevice = 11;
constexpr size_t kBus = 12;
constexpr size_t kSetupFlag = 14;  // 0: the setup bytes are there
constexpr size_t kStatus = 28;
constexpr size_t kDataLength = 36;
constexpr size_t kSetup = 40;
constexpr size_t kHeader = 48;
constexpr size_t kMmappedHeader = 64;
}  // namespace usbmon

// USBPcap's header: 27 bytes, and a stage byte after them for a control transfer; its first field
// gives the whole header's length.
namespace usbpcap {
constexpr size_t kHeaderLength = 0;
constexpr size_t kIrp = 2;
constexpr size_t kStatus = 10;
constexpr size_t kInfo = 16;  // bit 0: on the way back from the device
constexpr size_t kBus = 17;
constexpr size_t kDevice = 19;
constexpr size_t kEndpoint = 21;
constexpr size_t kTransfer = 22;
constexpr size_t kDataLength = 23;
constexpr size_t kStage = 27;
constexpr size_t kHeader = 27;
constexpr int kSetupStage = 0;
constexpr uint64_t kDeviceGone = 0xC0007000;  // USBD_STATUS_DEVICE_GONE
}  // namespace usbpcap

bool DecodeUsbmon(const uint8_t* bytes, size_t length, size_t header, UsbPacket* packet, std::string* problem)
{
    using namespace usbmon;
    if (length < header) {
        *problem = "a USB monitor packet of " + std::to_string(length) + " bytes, shorter than its header";
        return false;
    }
    const uint8_t event = bytes[kEventType];
    if (event != 'S' && event != 'C' && event != 'E') {
        *problem = "a USB monitor packet of unknown event type " + std::to_string(event);
        return false;
    }
    packet->request = Little(bytes + kId, 8);
    packet->completion = event != 'S';
    packet->transfer = static_cast<UsbTransfer>(bytes[kTransferType] & 3);
    packet->endpoint = bytes[kEndpoint];
    packet->device = bytes[kDevice];
    packet->bus = static_cast<uint16_t>(Little(bytes + kBus, 2));
    packet->hasSetup = !packet->completion && bytes[kSetupFlag] == 0;
    if (packet->hasSetup)
        std::memcpy(packet->setup, bytes + kSetup, sizeof packet->setup);
    // A negative errno; these three say the device is no longer there.
    const auto status = static_cast<int32_t>(Little(bytes + kStatus, 4));
    packet->failed = event == 'E' || (packet->completion && status != 0);
    packet->gone = packet->failed && (status == -ENODEV || status == -EPROTO || status == -ESHUTDOWN);
    const size_t data = std::min<size_t>(Little(bytes + kDataLength, 4), length - header);
    packet->data.assign(bytes + header, bytes + header + data);
    return true;
}

bool DecodeUsbPcap(const uint8_t* bytes, size_t length, UsbPacket* packet, std::string* problem)
{
    using namespace usbpcap;
    const size_t header = length >= 2 ? Little(bytes + kHeaderLength, 2) : 0;
    if (length < kHeader || header < kHeader || header > length) {
        *problem = "a USBPcap packet whose header does not fit in its " + std::to_string(length) + " bytes";
        return false;
    }
    packet->request = Little(bytes + kIrp, 8);
    packet->completion = (bytes[kInfo] & 1) != 0;
    packet->transfer = static_cast<UsbTransfer>(bytes[kTransfer] & 3);
    packet->endpoint = bytes[kEndpoint];
    packet->device = static_cast<uint16_t>(Little(bytes + kDevice, 2));
    packet->bus = static_cast<uint16_t>(Little(bytes + kBus, 2));
    const uint64_t status = Little(bytes + kStatus, 4);
    packet->failed = packet->completion && status != 0;
    packet->gone = packet->failed && status == kDeviceGone;
    const size_t data = std::min<size_t>(Little(bytes + kDataLength, 4), length - header);
    const uint8_t* begin = bytes + header;
    if (packet->transfer == UsbTransfer::Control && header > kStage) {
        packet->stage = bytes[kStage];
        // The setup stage carries the 8 setup bytes as its data.
        if (packet->stage == kSetupStage && data >= sizeof packet->setup) {
            packet->hasSetup = true;
            std::memcpy(packet->setup, begin, sizeof packet->setup);
            packet->data.assign(begin + sizeof packet->setup, begin + data);
            return true;
        }
    }
    packet->data.assign(begin, begin + data);
    return true;
}

}  // namespace

bool DecodeUsbPacket(int linkType, const uint8_t* bytes, size_t length, UsbPacket* packet, std::string* problem)
{
    switch (linkType) {
    case kLinkUsbLinux:
        return DecodeUsbmon(bytes, length, usbmon::kHeader, packet, problem);
    case kLinkUsbLinuxMmapped:
        return DecodeUsbmon(bytes, length, usbmon::kMmappedHeader, packet, problem);
    case kLinkUsbPcap:
        return DecodeUsbPcap(bytes, length, packet, problem);
    default:
        *problem = "link type " + std::to_string(linkType) + " is not a USB capture (189, 220 or 249)";
        return false;
    }
}

bool ReadUsbCapture(const std::string& path, std::vector<UsbPacket>* packets, std::string* problem)
{
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t* capture = pcap_open_offline_with_tstamp_precision(path.c_str(), PCAP_TSTAMP_PRECISION_MICRO, error);
    if (capture == nullptr) {
        *problem = path + ": " + error;
        return false;
    }
    const int linkType = pcap_datalink(capture);
    packets->clear();
    bool good = true;
    pcap_pkthdr* header = nullptr;
    const u_char* bytes = nullptr;
    int got = 0;
    while (good && (got = pcap_next_ex(capture, &header, &bytes)) == 1) {
        UsbPacket packet;
        packet.number = packets->size() + 1;
        packet.timeUs = static_cast<uint64_t>(header->ts.tv_sec) * 1000000 + static_cast<uint64_t>(header->ts.tv_usec);
        std::string why;
        good = DecodeUsbPacket(linkType, bytes, header->caplen, &packet, &why);
        if (good)
            packets->push_back(std::move(packet));
        else
            *problem = path + ": packet " + std::to_string(packets->size() + 1) + ": " + why;
    }
    if (good && got == PCAP_ERROR) {
        *problem = path + ": " + pcap_geterr(capture);
        good = false;
    }
    pcap_close(capture);
    return good;
}
