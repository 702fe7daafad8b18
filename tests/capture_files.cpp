#include "tests/capture_files.h"

#include <pcap/pcap.h>

#include <cstdio>
#include <memory>

namespace {

void PutLittle(std::vector<uint8_t>& bytes, uint64_t value, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A pcapng block: type, total length, body padded to 4 bytes, total length again.
void PutBlock(std::vector<uint8_t>& file, uint32_t type, const std::vector<uint8_t>& body)
{
    const size_t padded = (body.size() + 3) / 4 * 4;
    const uint64_t total = 12 + padded;
    PutLittle(file, type, 4);
    PutLittle(file, total, 4);
    file.insert(file.end(), body.begin(), body.end());
    file.resize(file.size() + padded - body.size(), 0);
    PutLittle(file, total, 4);
}

}  // namespace

bool ReadRawCapture(const std::string& path, int* linkType, std::vector<RawPacket>* packets)
{
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t* capture = pcap_open_offline_with_tstamp_precision(path.c_str(), PCAP_TSTAMP_PRECISION_MICRO, error);
    if (capture == nullptr)
        return false;
    *linkType = pcap_datalink(capture);
    pcap_pkthdr* header = nullptr;
    const u_char* bytes = nullptr;
    while (pcap_next_ex(capture, &header, &bytes) == 1) {
        packets->push_back(
            {static_cast<uint64_t>(header->ts.tv_sec) * 1000000 + static_cast<uint64_t>(header->ts.tv_usec),
             std::vector<uint8_t>(bytes, bytes + header->caplen)});
    }
    pcap_close(capture);
    return true;
}

bool WritePcap(const std::string& path, int linkType, const std::vector<RawPacket>& packets)
{
    pcap_t* dead = pcap_open_dead(linkType, 262144);
    pcap_dumper_t* dumper = dead != nullptr ? pcap_dump_open(dead, path.c_str()) : nullptr;
    if (dumper == nullptr) {
        if (dead != nullptr)
            pcap_close(dead);
        return false;
    }
    for (const RawPacket& packet : packets) {
        pcap_pkthdr header = {};
        header.ts.tv_sec = static_cast<time_t>(packet.timeUs / 1000000);
        header.ts.tv_usec = static_cast<suseconds_t>(packet.timeUs % 1000000);
        header.caplen = header.len = static_cast<bpf_u_int32>(packet.bytes.size());
        pcap_dump(reinterpret_cast<u_char*>(dumper), &header, packet.bytes.data());
    }
    pcap_dump_close(dumper);
    pcap_close(dead);
    return true;
}

bool WritePcapng(const std::string& path, int linkType, const std::vector<RawPacket>& packets)
{
    std::vector<uint8_t> file, body;
    // Section header: byte-order magic, version 1.0, section length unknown.
    PutLittle(body, 0x1A2B3C4D, 4);
    PutLittle(body, 1, 2);
    PutLittle(body, 0, 2);
    PutLittle(body, UINT64_MAX, 8);
    PutBlock(file, 0x0A0D0D0A, body);
    // One interface: the link type and the snapshot length; times in microseconds, the default.
    body.clear();
    PutLittle(body, static_cast<uint64_t>(linkType), 2);
    PutLittle(body, 0, 2);
    PutLittle(body, 262144, 4);
    PutBlock(file, 1, body);
    for (const RawPacket& packet : packets) {
        body.clear();
        PutLittle(body, 0, 4);
        PutLittle(body, packet.timeUs >> 32, 4);
        PutLittle(body, packet.timeUs & 0xFFFFFFFF, 4);
        PutLittle(body, packet.bytes.size(), 4);
        PutLittle(body, packet.bytes.size(), 4);
        body.insert(body.end(), packet.bytes.begin(), packet.bytes.end());
        PutBlock(file, 6, body);
    }
    std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(path.c_str(), "wb"), std::fclose);
    return out != nullptr && std::fwrite(file.data(), 1, file.size(), out.get()) == file.size();
}

std::vector<RawPacket> AsUsbPcap(const std::vector<UsbPacket>& packets)
{
    enum : int { kNoStage = -1, kSetupStage = 0, kDataStage = 1, kStatusStage = 2 };
    std::vector<RawPacket> told;
    const auto tell = [&told](const UsbPacket& packet, int stage, const uint8_t* data, size_t size) {
        std::vector<uint8_t> bytes;
        PutLittle(bytes, stage == kNoStage ? 27 : 28, 2);
        PutLittle(bytes, packet.request, 8);
        // USBD_STATUS_DEVICE_GONE, or USBD_STATUS_STALL_PID for any other refusal.
        PutLittle(bytes, packet.gone ? 0xC0007000 : packet.failed ? 0xC0000004 : 0, 4);
        PutLittle(bytes, packet.transfer == UsbTransfer::Control ? 0x08 : 0x09, 2);  // control, or bulk/interrupt
        bytes.push_back(packet.completion ? 1 : 0);
        PutLittle(bytes, packet.bus, 2);
        PutLittle(bytes, packet.device, 2);
        bytes.push_back(packet.endpoint);
        bytes.push_back(static_cast<uint8_t>(packet.transfer));
        PutLittle(bytes, size, 4);
        if (stage != kNoStage)
            bytes.push_back(static_cast<uint8_t>(stage));
        bytes.insert(bytes.end(), data, data + size);
        told.push_back({packet.timeUs, bytes});
    };
    for (const UsbPacket& packet : packets) {
        if (packet.transfer != UsbTransfer::Control) {
            tell(packet, kNoStage, packet.data.data(), packet.data.size());
        } else if (!packet.completion) {
            if (packet.hasSetup)
                tell(packet, kSetupStage, packet.setup, sizeof packet.setup);
            if (!packet.data.empty())
                tell(packet, kDataStage, packet.data.data(), packet.data.size());
        } else {
            if (!packet.data.empty())
                tell(packet, kDataStage, packet.data.data(), packet.data.size());
            tell(packet, kStatusStage, nullptr, 0);
        }
    }
    return told;
}
