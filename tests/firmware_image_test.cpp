// Image files: names, version byte, loading, block geometry, and the files that are refused on load.
#include "tests/test_support.h"
#include "update/firmware_image.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Block counts round up to whole blocks: 0 bytes is 0 blocks, 511 and 512 are 1, 513 is 2, and one
// byte past 255 blocks is 256.
TEST(FirmwareImage, NamesAndBlockCounts)
{
    EXPECT_STREQ(ImageFileName(1), "DATA.bin");
    EXPECT_STREQ(ImageFileName(2), "DATA1.bin");
    const std::vector<std::pair<size_t, size_t>> blocks = {{0, 0},   {1, 1},    {511, 1},         {512, 1},
                                                           {513, 2}, {1024, 2}, {255 * 512, 255}, {255 * 512 + 1, 256}};
    for (const auto& [size, count] : blocks)
        EXPECT_EQ(BlockCount(size), count) << size << " bytes";
}

TEST(FirmwareImage, LoadsEveryByteAsStoredWithByteZeroAsTheVersion)
{
    ScratchFolder folder;
    std::vector<uint8_t> bytes = MakeImage(700, 0xC8);
    // Bytes 1 to 4 get values set apart from the rest, and the comparison below requires each to
    // come back unchanged, so the load may not alter or stop at any byte value.
    bytes[1] = 0x0D;
    bytes[2] = 0x0A;
    bytes[3] = 0x1A;
    bytes[4] = 0x00;
    folder.Write("DATA1.bin", bytes);

    FirmwareImage image;
    EXPECT_EQ(LoadImage(2, &image), ImageResult::Ok);
    EXPECT_EQ(image.bytes, bytes);
    // The version is byte 0, the 0xC8 passed to MakeImage.
    EXPECT_EQ(ImageVersionByte(image), 0xC8);
}

TEST(FirmwareImage, FilesThatCannotBeWrittenAsTheyAreAreRefused)
{
    ScratchFolder folder;
    // An image of exactly 255 blocks loads, one byte more is TooLarge, and an empty file is Empty.
    const std::vector<std::pair<std::vector<uint8_t>, ImageResult>> cases = {
        {{}, ImageResult::Empty},
        {MakeImage(size_t{255} * 512), ImageResult::Ok},
        {MakeImage(size_t{255} * 512 + 1), ImageResult::TooLarge},
    };
    for (const auto& [bytes, expected] : cases) {
        SCOPED_TRACE(bytes.size());
        // Each case overwrites the same DATA.bin, read as image 1.
        folder.Write("DATA.bin", bytes);
        FirmwareImage image;
        EXPECT_EQ(LoadImage(1, &image), expected);
        // A refused load leaves image.bytes empty, and an accepted one holds the whole file.
        EXPECT_EQ(image.bytes.size(), expected == ImageResult::Ok ? bytes.size() : 0u);
    }
    folder.Remove("DATA.bin");
    FirmwareImage image;
    EXPECT_EQ(LoadImage(1, &image), ImageResult::NotFound);
    EXPECT_TRUE(image.bytes.empty());

    // A folder with the image's name is not an image.
    std::filesystem::create_directory(std::filesystem::path(folder.Path()) / "DATA1.bin");
    EXPECT_EQ(LoadImage(2, &image), ImageResult::NotFound);
}

#ifndef _WIN32
TEST(FirmwareImage, AFileThatOpensButGivesLessThanItsSizeIsRefusedWhole)
{
    // sysfs files claim 4096 bytes and hold a few.
    const char* const claimsMore = "/sys/devices/system/cpu/online";
    // Skipped where that file is absent, as on systems without sysfs.
    if (!std::filesystem::exists(claimsMore))
        GTEST_SKIP() << claimsMore << " is not here";
    ScratchFolder folder;
    // DATA.bin is a symbolic link to that file, so LoadImage opens it like any image but reads
    // fewer bytes than the size reported, and nothing of what it did read is kept.
    std::filesystem::create_symlink(claimsMore, std::filesystem::path(folder.Path()) / "DATA.bin");
    FirmwareImage image;
    EXPECT_EQ(LoadImage(1, &image), ImageResult::ShortRead);
    EXPECT_TRUE(image.bytes.empty());
}
#endif

std::vector<uint8_t> Bytes(const std::string& text)
{
    // Each character becomes one byte, unchanged.
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(FirmwareImage, AHexTextSavedAsTheImageIsRefusedOnLoad)
{
    ScratchFolder folder;
    // Printable text with line ends, written as the image file, is judged NotFirmware.
    folder.Write("DATA.bin", Bytes(":100000000C9434000C9446000C9446000C9446006A\r\n:00000001FF\r\n"));
    FirmwareImage image;
    EXPECT_EQ(LoadImage(1, &image), ImageResult::NotFirmware);
    EXPECT_TRUE(image.bytes.empty());
}

}  // namespace
