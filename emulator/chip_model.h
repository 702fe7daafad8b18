#pragma once
// The emulated CP2112: its reports, its read buffer, its transfer status and its faults.
#include "emulator/emulated_unit.h"

#include <cstddef>
#include <cstdint>

const EmulatedUnitConfig& ChipConfig();

// Interrupt OUT report from the host. Bytes taken, or -1 (refused, or the cable is out).
int ChipTakeOutReport(const uint8_t* report, size_t length);

// How long the chip would hold this OUT report before taking it: a read or write request waits for
// the transfer on the bus to end. 0 for any other report, or when the bus is free.
uint64_t ChipHoldsRequestUs(const uint8_t* report, size_t length);

// Next interrupt IN report. Bytes, 0 after waiting timeoutMs with nothing to send, or -1.
int ChipGiveInReport(uint8_t* report, size_t capacity, int timeoutMs);

// Feature reports; report[0] is the ID. Bytes transferred (ID included), or -1.
int ChipGetFeature(uint8_t* report, size_t length);
int ChipSetFeature(const uint8_t* report, size_t length);

// Whether the chip refuses a feature GET or SET of this report ID. A USB face must decide before the
// control transfer's data stage, so it asks here rather than after the fact.
bool ChipRefusesFeature(uint8_t reportId, bool isSet);

// Whether the next data write (0x14) is the one at which the cable goes ("pull-cable-at=N"). A USB
// face unplugs its device before that write, so that the host sees it fail.
bool ChipPullsCableAtNextDataWrite();

// Resets the selected unit's chip.
void ChipReset(const EmulatedUnitConfig& config);

// Several chips can be kept, one per unit: the calls above act on the selected one (unit 0 until
// another is selected; a unit not seen before starts as a fresh chip).
void ChipSelectUnit(int unit);

// Back to unit 0 alone, selected.
void ChipDropOtherUnits();
