#pragma once
// The emulated CP2112: its reports, its read buffer, its transfer status and its faults. Every
// function acts on the chip it is given, and a request that reaches the SMBus on the board given
// with it.
#include "emulator/board_model.h"
#include "emulator/unit_config.h"
#include "hidsmbus/cp2112_reports.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

// What the host sent the chip, byte for byte.
struct HostReport {
    enum Kind { Out, FeatureSet, FeatureGet } kind = Out;
    std::vector<uint8_t> bytes;  // as passed in, length included
};

// The one SMBus transfer the chip tracks, laid out in time when its request arrives.
struct ChipTransfer {
    bool started = false;
    bool isRead = false;
    bool acknowledged = false;
    bool sclLowTimeout = false;        // the board held the clock too long and the chip gave up
    uint64_t phaseUs = 0;              // the address is through: reading or writing from here
    uint64_t endUs = 0;                // the bus is free again
    std::vector<uint8_t> data;         // a read's bytes, as the board sends them
    std::vector<uint64_t> byteDoneUs;  // when each of them has arrived in the chip
    size_t handedOut = 0;              // bytes already sent to the host in read responses
    int forcedReads = 0;
};

// An IN report the chip holds for the host, and from when it hands it over.
struct QueuedInReport {
    std::vector<uint8_t> bytes;
    uint64_t dueUs = 0;
};

// One chip's state.
struct ChipModel {
    EmulatedUnitConfig config;  // the unit as it was built: the chip's faults, the board's timing
    std::vector<HostReport> hostReports;
    std::deque<QueuedInReport> inQueue;
    ChipTransfer transfer;
    int dataWrites = 0;
    int requestsMetBusy = 0;  // read and write requests held until the bus was free
    bool cablePulled = false;
    uint8_t smbusConfig[cp2112::config::kSize] = {cp2112::kSmbusConfig};
};

// A new chip built as `config` says: nothing queued, nothing logged.
void ChipReset(ChipModel& chip, const EmulatedUnitConfig& config);

// The chip loses its power and gets it back: nothing queued, no transfer, its SMBus settings the
// chip's own, the cable back in. Its configuration and its log of host reports stay.
void ChipPowerCycle(ChipModel& chip);

// Interrupt OUT report from the host. Bytes taken, or -1 (refused, or the cable is out).
int ChipTakeOutReport(ChipModel& chip, BoardModel& board, const uint8_t* report, size_t length);

// How long the chip would hold this OUT report before taking it: a read or write request waits for
// the transfer on the bus to end. 0 for any other report, or when the bus is free.
uint64_t ChipHoldsRequestUs(const ChipModel& chip, const uint8_t* report, size_t length);

// Next interrupt IN report. Bytes, 0 after waiting timeoutMs with nothing to send, or -1.
int ChipGiveInReport(ChipModel& chip, uint8_t* report, size_t capacity, int timeoutMs);

// When the chip hands over the next IN report it holds (a "late-answers" chip holds each a while);
// nothing when it holds none.
std::optional<uint64_t> ChipNextInReportUs(const ChipModel& chip);

// Feature reports; report[0] is the ID. Bytes transferred (ID included), or -1.
int ChipGetFeature(ChipModel& chip, uint8_t* report, size_t length);
int ChipSetFeature(ChipModel& chip, const uint8_t* report, size_t length);

// Whether the chip refuses a feature GET or SET of this report ID. A USB face must decide before the
// control transfer's data stage, so it asks here rather than after the fact.
bool ChipRefusesFeature(const ChipModel& chip, uint8_t reportId, bool isSet);

// Whether the next data write (0x14) is the one at which the cable goes ("pull-cable-at=N"). A USB
// face unplugs its device before that write, so that the host sees it fail.
bool ChipPullsCableAtNextDataWrite(const ChipModel& chip);
