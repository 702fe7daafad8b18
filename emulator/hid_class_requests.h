#pragma once
// HID's class requests on the control pipe (HID 1.11, section 7.2), the class descriptor types and
// the report types a GET_REPORT or SET_REPORT names in the high byte of its wValue: the USB face
// answers them and the replay face reads them out of a capture. (The kernel's header numbers report
// types from 0 for its own use; on the wire they count from 1.)
#include <cstdint>

namespace hid_class {

constexpr uint8_t kGetReport = 0x01;
constexpr uint8_t kSetReport = 0x09;
constexpr uint8_t kSetIdle = 0x0A;
constexpr uint8_t kSetProtocol = 0x0B;

constexpr uint8_t kHidDescriptor = 0x21;
constexpr uint8_t kReportDescriptor = 0x22;

constexpr uint8_t kInputReport = 1;
constexpr uint8_t kOutputReport = 2;
constexpr uint8_t kFeatureReport = 3;

}  // namespace hid_class
