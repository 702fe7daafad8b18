#include "update/image_transfer.h"

#include "bridge/bridge.h"
#include "clock/wait.h"
#include "update/device_commands.h"
#include "update/firmware_image.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kWaitAfterEnterMs = 1000;  // the bootloader prepares its flash
constexpr uint32_t kWaitBeforeBlockMs = 50;
constexpr size_t kChunksPerBlock = kBlockSize / kChunkSize;
constexpr uint8_t kErasedFlash = 0xFF;

// The 16 bytes at `offset`; past the end of the image the chunk is filled as erased flash.
void FillChunk(uint8_t (&chunk)[kChunkSize], const FirmwareImage& image, size_t offset)
{
    std::memset(chunk, kErasedFlash, kChunkSize);
    if (offset < image.bytes.size())
        std::memcpy(chunk, &image.bytes[offset], std::min<size_t>(kChunkSize, image.bytes.size() - offset));
}

}  // namespace

Cause TransferImage(Bridge& bridge, const FirmwareImage& image, TransferEvents& events)
{
    uint8_t chunk[kChunkSize] = {};
    const size_t blocks = BlockCount(image.bytes.size());

    WaitMs(kWaitAfterEnterMs);
    size_t offset = 0;
    for (size_t block = 0; block < blocks; ++block) {
        WaitMs(kWaitBeforeBlockMs);
        const Cause indexed = SetBlockIndex(bridge, static_cast<uint8_t>(block));
        if (indexed != Cause::None) {
            // No return: the failed write closed the bridge, so the first chunk fails on it and ends
            // the transfer with its own failure, the pair the guide explains.
            events.StepFailed(UpdateStep::SetBlockIndex, indexed);
        }
        for (size_t k = 0; k < kChunksPerBlock; ++k) {
            FillChunk(chunk, image, offset);
            const Cause sent = ISP_Update(bridge, chunk);
            if (sent != Cause::None) {
                events.StepFailed(UpdateStep::ISP_Update, sent);
                return sent;
            }
            offset += kChunkSize;
        }
        events.BlockSent(block, blocks);
    }
    return Cause::None;
}

uint64_t UpdatePausesMs(size_t blocks)
{
    constexpr uint64_t kWritesPerBlock = 1 + kChunksPerBlock;  // SetBlockIndex and the chunks
    return 2 * kWaitAfterWriteMs + kWaitAfterEnterMs +
           blocks * (kWaitBeforeBlockMs + kWritesPerBlock * kWaitAfterWriteMs);
}
