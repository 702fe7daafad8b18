#include "update/firmware_image.h"

#include "update/image_format.h"

#include <filesystem>
#include <fstream>

namespace {

// Opens read-only, binary, without denying others access, positioned at the end.
// Returns the size, or -1 when the file cannot be opened or positioned.
long long OpenAtEnd(int variant, std::ifstream& file)
{
    // A folder of that name opens on some systems and reports a nonsense size: it is no image file.
    std::error_code ignored;
    if (std::filesystem::is_directory(ImageFileName(variant), ignored))
        return -1;
    file.open(ImageFileName(variant), std::ios::in | std::ios::binary | std::ios::ate);
    if (!file.is_open())
        return -1;
    std::streamoff end = file.tellg();
    if (!file || end < 0)
        return -1;
    return static_cast<long long>(end);
}

ImageResult CheckSize(long long size)
{
    if (size < 0)
        return ImageResult::NotFound;
    if (size == 0)
        return ImageResult::Empty;
    if (static_cast<unsigned long long>(size) > kMaxImageSize)
        return ImageResult::TooLarge;
    return ImageResult::Ok;
}

}  // namespace

int VariantOfLatch(int latch)
{
    return latch == 0x8F ? 2 : 1;
}

const char* ImageFileName(int variant)
{
    return variant == 2 ? "DATA1.bin" : "DATA.bin";
}

ImageResult LoadImage(int variant, FirmwareImage* image)
{
    std::ifstream file;
    long long size = OpenAtEnd(variant, file);
    const ImageResult result = CheckSize(size);
    if (result != ImageResult::Ok)
        return result;
    image->bytes.assign(static_cast<size_t>(size), 0);
    file.seekg(0);
    file.read(reinterpret_cast<char*>(image->bytes.data()), static_cast<std::streamsize>(size));
    // A file on a flaky share, or one that claims a size it does not hold (sysfs gives 4 of 4096).
    if (file.gcount() != static_cast<std::streamsize>(size)) {
        image->bytes.clear();
        return ImageResult::ShortRead;
    }
    image->notFirmwareKind = NotFirmwareKind(image->bytes.data(), image->bytes.size());
    if (image->notFirmwareKind != nullptr) {
        image->bytes.clear();
        return ImageResult::NotFirmware;
    }
    return ImageResult::Ok;
}

uint8_t ImageVersionByte(const FirmwareImage& image)
{
    return image.bytes.empty() ? 0 : image.bytes[0];
}

size_t BlockCount(size_t size)
{
    return size / kBlockSize + (size % kBlockSize != 0 ? 1 : 0);
}
