#pragma once
// Capture files as the tests make them: read and written packet by packet with libpcap, written
// as pcapng by hand (libpcap writes pcap only), and a USB monitor capture told again as USBPcap
// would have told it.
#include "tests/replay_face/usb_capture.h"

#include <cstdint>
#include <string>
#include <vector>

struct RawPacket {
    uint64_t timeUs = 0;
    std::vector<uint8_t> bytes;
};

bool ReadRawCapture(const std::string& path, int* linkType, std::vector<RawPacket>* packets);
bool WritePcap(const std::string& path, int linkType, const std::vector<RawPacket>& packets);
bool WritePcapng(const std::string& path, int linkType, const std::vector<RawPacket>& packets);

// The packets as USBPcap records them: a control transfer's setup, its OUT data, its IN data and its
// status each in a packet of its own stage.
std::vector<RawPacket> AsUsbPcap(const std::vector<UsbPacket>& packets);
