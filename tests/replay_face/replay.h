#pragma once
// The replay face: the HID transport (hidsmbus/hid_transport.h) answered from a capture of a real
// run instead of a device. The program must send, report by report, what the captured program sent,
// in the bytes the bridge acts on; each of its requests gets the captured answer. Reads are matched
// by order: a read finds the next captured IN report when the capture shows one before the
// program's next request, and times out otherwise. Times are never compared, but the program's
// (virtual) clock follows the capture's: beside its own waits, it is set on after each answer and
// each feature report to the time the captured program made its next request, so that what hangs
// on time comes out as it did where the capture was taken.
#include "tests/replay_face/bridge_exchanges.h"

#include <string>

// Starts a replay of `bridge`, listed as the one attached bridge.
void ReplayStart(const CapturedBridge& bridge);

// Empty while the program has matched the capture; otherwise the first difference, after which every
// transport call fails. At the end of a run, ReplayEnd also says what of the capture it never sent.
const std::string& ReplayDifference();
std::string ReplayEnd();

// The bytes of a report the bridge acts on: the report ID and the fields its layout defines (a data
// write's count of data bytes, an address read's register bytes); the zero padding after them is
// not compared.
size_t ActedOnLength(const uint8_t* report, size_t length);
