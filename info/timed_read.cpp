#include "info/timed_read.h"

namespace {

// How long to wait for a read response beyond the last data: the chip sends its empty one at once,
// so a few USB frames are plenty.
constexpr uint32_t kTrailingWaitMs = 50;

}  // namespace

TimedRead TimeRegisterRead(Bridge& bridge, uint8_t address, uint8_t reg, uint8_t count)
{
    TimedRead read;
    read.address = address;
    read.reg = reg;
    read.bytesWanted = count;
    // Read responses still queued from the read before (the chip's trailing empty one) are taken
    // first, so that their crossing is not counted in this read's time.
    bridge.DropQueuedReadResponses();
    uint8_t bytes[255];
    read.ok = bridge.ReadRegisterObserved(bytes, address, count, reg, &read) >= count;
    read.emptyResponseAfter = bridge.WaitAfterRead(kTrailingWaitMs) == AfterRead::EmptyResponse;
    return read;
}
