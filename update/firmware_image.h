#pragma once
// The image files: one per board variant, raw bytes, byte 0 being the new minor version.
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t kBlockSize = 512;
constexpr size_t kMaxBlocks = 255;  // the block index is one byte wide
constexpr size_t kMaxImageSize = kBlockSize * kMaxBlocks;

// Results of the image operations.
enum class ImageResult {
    Ok,
    NotFound,     // cannot be opened for reading, or not positioned at its end
    Empty,        // no version byte, nothing to send
    TooLarge,     // more blocks than the one-byte block index can address
    ShortRead,    // fewer bytes came than the size learnt at opening
    NotFirmware,  // text or an archive saved under the image's name (image_format.h)
};

struct FirmwareImage {
    std::vector<uint8_t> bytes;
    const char* notFirmwareKind = nullptr;  // after ImageResult::NotFirmware: what the file is (image_format.h)
};

// The board variant the bridge's GPIO latch names: 0x8F variant 2, anything else variant 1.
int VariantOfLatch(int latch);

const char* ImageFileName(int variant);

// Reads the variant's whole file into *image, once: the version shown and the bytes written both
// come from this one read. ImageResult::Ok or one of the failures above (then *image is left empty).
ImageResult LoadImage(int variant, FirmwareImage* image);

// Byte 0 of a loaded image: the minor version of the firmware it holds.
uint8_t ImageVersionByte(const FirmwareImage& image);

// 512-byte blocks needed for `size` bytes; the last one may be partly filled.
size_t BlockCount(size_t size);
