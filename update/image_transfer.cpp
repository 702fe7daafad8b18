#include "update/image_transfer.h"

#include "bridge/bridge.h"
#include "clock/wait.h"
#include "update/device_commands.h"
#include "update/firmware_image.h"
#include "app/progress_line.h"

#include <algorithm>
#include <cstdio>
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

int TransferImage(Bridge& bridge, const FirmwareImage& image)
{
    uint8_t chunk[kChunkSize] = {};
    const size_t blocks = BlockCount(image.bytes.size());

    WaitMs(kWaitAfterEnterMs);
    size_t offset = 0;
    for (size_t block = 0; block < blocks; ++block) {
        WaitMs(kWaitBeforeBlockMs);
        if (SetBlockIndex(bridge, static_cast<uint8_t>(block)) != 0) {
            std::fputs("ERROR: Could not perform SetBlockIndex.\r\n", stderr);
            bridge.Close();
            // No return: the first chunk then fails on the closed bridge and ends the transfer with
            // its own line, the pair of lines the guide explains.
        }
        for (size_t k = 0; k < kChunksPerBlock; ++k) {
            FillChunk(chunk, image, offset);
            if (ISP_Update(bridge, chunk) != 0) {
                std::fputs("ERROR: Could not ISP_Update.\r\n", stderr);
                bridge.Close();
                return kTransferFailed;
            }
            offset += kChunkSize;
        }
        PrintProgress(block, blocks);
    }
    return kTransferDone;
}

uint64_t UpdatePausesMs(size_t blocks)
{
    constexpr uint64_t kWritesPerBlock = 1 + kChunksPerBlock;  // SetBlockIndex and the chunks
    return 2 * kWaitAfterWriteMs + kWaitAfterEnterMs +
           blocks * (kWaitBeforeBlockMs + kWritesPerBlock * kWaitAfterWriteMs);
}
