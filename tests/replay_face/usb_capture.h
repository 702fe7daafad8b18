#pragma once
// USB captures as the kernel's USB monitor (tcpdump or Wireshark on Linux) and USBPcap (Windows) store
// them, read through libpcap into one form: the request blocks' submissions and completions.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class UsbTransfer : uint8_t { Isochronous = 0, Interrupt = 1, Control = 2, Bulk = 3 };

// One packet of a capture: a request block on its way to the device (a submission) or back from it
// (a completion).
struct UsbPacket {
    uint64_t number = 0;  // 1 for the capture's first packet, as Wireshark counts
    uint64_t timeUs = 0;
    uint64_t request = 0;  // the same in a submission and its completion
    bool completion = false;
    UsbTransfer transfer = UsbTransfer::Control;
    uint8_t endpoint = 0;  // bit 7 set for IN
    uint16_t bus = 0;
    uint16_t device = 0;
    bool hasSetup = false;
    uint8_t setup[8] = {};
    bool failed = false;  // a completion whose status is not success
    bool gone = false;    // ...because the device had left the bus
    // USBPcap splits a control transfer into stages and says which a packet carries (1: data); -1
    // where the format has none (the USB monitor).
    int stage = -1;
    std::vector<uint8_t> data;
};

// The link types read: the USB monitor's, without and with its longer memory-mapped header, and
// USBPcap's.
constexpr int kLinkUsbLinux = 189;
constexpr int kLinkUsbLinuxMmapped = 220;
constexpr int kLinkUsbPcap = 249;

// Decodes one packet of link type `linkType` (its number and time are the caller's). False, with the
// reason, when the bytes are not a whole packet of that type.
bool DecodeUsbPacket(int linkType, const uint8_t* bytes, size_t length, UsbPacket* packet, std::string* problem);

// Reads a whole pcap or pcapng file. False, with the reason, when libpcap cannot read it, its link
// type is none of the above, or a packet does not decode.
bool ReadUsbCapture(const std::string& path, std::vector<UsbPacket>* packets, std::string* problem);
