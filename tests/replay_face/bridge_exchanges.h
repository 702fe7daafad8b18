#pragma once
// The bridge's part of a USB capture (usb_capture.h), rebuilt as the HID reports that crossed the
// bus: interrupt OUT and IN reports, and the class requests that set and get feature reports.
#include "tests/replay_face/usb_capture.h"

#include <cstdint>
#include <string>
#include <vector>

// `Gone`: the bridge left the bus while the program had it open (its cable was pulled); nothing
// after that reaches it.
enum class ExchangeKind : uint8_t { OutReport, InReport, SetFeature, GetFeature, Gone };

// One report as it crossed the bus, report ID first, in the order the host saw them: a report the
// host sent (or a feature report it asked for) where it was sent, an IN report where it arrived.
struct ReportExchange {
    ExchangeKind kind = ExchangeKind::OutReport;
    uint64_t packet = 0;  // the capture's packet number where it begins
    uint64_t timeUs = 0;
    uint8_t reportId = 0;  // the first byte of the report; for a GET, the ID it asked for
    std::vector<uint8_t> report;
    bool failed = false;  // the device or the host controller refused it
};

struct CapturedBridge {
    uint16_t bus = 0;
    uint16_t device = 0;
    // From the device's string descriptors and its report descriptor; empty where the capture began
    // after the bridge was plugged in.
    std::string serial;
    std::string manufacturer;
    std::string product;
    // Where the bridge hung, from the capture's note (a bus capture does not show it); empty when the
    // note does not say.
    std::string slot;
    bool slotIsPath = false;
    std::vector<uint8_t> reportDescriptor;
    std::vector<ReportExchange> exchanges;
};

// The bridge's exchanges: the device at address `device` when it is not 0, else the one device
// whose device descriptor says 10c4:1a22. False, with the reason, when there is no such device or
// more than one.
bool FindBridgeExchanges(const std::vector<UsbPacket>& packets, uint16_t device, CapturedBridge* bridge,
                         std::string* problem);

// Words for a kind of exchange, for messages ("interrupt OUT report", "feature report GET", ...).
const char* ExchangeKindName(ExchangeKind kind);
