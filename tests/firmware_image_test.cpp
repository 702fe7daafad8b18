// Image files: names, version byte, loading, block geometry, and the files that are refused.
#include "tests/test_support.h"
#include "update/firmware_image.h"
#include "update/image_format.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(FirmwareImage, NamesAndBlockCounts)
{
    EXPECT_STREQ(ImageFileName(1), "DATA.bin");
    EXPECT_STREQ(ImageFileName(2), "DATA1.bin");
    const std::vector<std::pair<size_t, size_t>> blocks = {
        {0, 0}, {1, 1}, {511, 1}, {512, 1}, {513, 2}, {1024, 2}, {255 * 512, 255}, {255 * 512 + 1, 256}};
    for (const auto& [size, count] : blocks)
        EXPECT_EQ(BlockCount(size), count) << size << " bytes";
}

TEST(FirmwareImage, LoadsEveryByteAsStoredWithByteZeroAsTheVersion)
{
    ScratchFolder folder;
    std::vector<uint8_t> bytes = MakeImage(700, 0xC8);
    bytes[1] = 0x0D;
    bytes[2] = 0x0A;
    bytes[3] = 0x1A;
    bytes[4] = 0x00;
    folder.Write("DATA1.bin", bytes);

    FirmwareImage image;
    EXPECT_EQ(LoadImage(2, &image), kImageOk);
    EXPECT_EQ(image.bytes, bytes);
    EXPECT_EQ(ImageVersionByte(image), 0xC8);
}

TEST(FirmwareImage, FilesThatCannotBeWrittenAsTheyAreAreRefused)
{
    ScratchFolder folder;
    const std::vector<std::pair<std::vector<uint8_t>, int>> cases = {
        {{}, kImageEmpty},
        {MakeImage(255 * 512), kImageOk},
        {MakeImage(255 * 512 + 1), kImageTooLarge},
    };
    for (const auto& [bytes, expected] : cases) {
        SCOPED_TRACE(bytes.size());
        folder.Write("DATA.bin", bytes);
        FirmwareImage image;
        EXPECT_EQ(LoadImage(1, &image), expected);
        EXPECT_EQ(image.bytes.size(), expected == kImageOk ? bytes.size() : 0u);
    }
    folder.Remove("DATA.bin");
    FirmwareImage image;
    EXPECT_EQ(LoadImage(1, &image), kImageNotFound);
    EXPECT_TRUE(image.bytes.empty());

    // A folder with the image's name is not an image.
    std::filesystem::create_directory(std::filesystem::path(folder.Path()) / "DATA1.bin");
    EXPECT_EQ(LoadImage(2, &image), kImageNotFound);
}

#ifndef _WIN32
TEST(FirmwareImage, AFileThatOpensButGivesLessThanItsSizeIsRefusedWhole)
{
    // sysfs files claim 4096 bytes and hold a few.
    const char* const claimsMore = "/sys/devices/system/cpu/online";
    if (!std::filesystem::exists(claimsMore))
        GTEST_SKIP() << claimsMore << " is not here";
    ScratchFolder folder;
    std::filesystem::create_symlink(claimsMore, std::filesystem::path(folder.Path()) / "DATA.bin");
    FirmwareImage image;
    EXPECT_EQ(LoadImage(1, &image), kImageShortRead);
    EXPECT_TRUE(image.bytes.empty());
}
#endif

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(ImageFormat, OnlyTextRecordsProgramsAndArchivesAreRefused)
{
    const std::string hexRecord = ":100000000C9434000C9446000C9446000C9446006A";
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> refused = {
        {"Intel HEX", Bytes(hexRecord + "\r\n:00000001FF\r\n")},
        {"Intel HEX, LF ends, lower case", Bytes(":0400000001020304f2\n")},
        {"Intel HEX, shortest record", Bytes(":00000001FF\n")},
        {"S-record", Bytes("S00F000068656C6C6F202020202000003C\nS9030000FC\n")},
        {"S-record, shortest record", Bytes("S9030000FC\r\n")},
        {"ELF", {0x7F, 'E', 'L', 'F', 0x02, 0x01, 0x01, 0x00}},
        {"zip", {'P', 'K', 0x03, 0x04, 0x14, 0x00}},
        {"empty zip", {'P', 'K', 0x05, 0x06, 0x00, 0x00}},
    };
    for (const auto& [name, bytes] : refused)
        EXPECT_TRUE(IsCertainlyNotFirmware(bytes.data(), bytes.size())) << name;

    std::vector<uint8_t> hexWithBinary = Bytes(hexRecord + "\r\n");
    hexWithBinary.push_back(0x00);
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> kept = {
        {"a tiny image of printable bytes", Bytes(":5")},
        {"a colon version byte and hex digits without a line end", Bytes(":0123456789ABCDEF")},
        {"too few hex digits before the line end", Bytes(":000000001\n")},
        {"a record line followed by a binary byte", hexWithBinary},
        {"a record not at the start", Bytes("\n:00000001FF\n")},
        {"something else on the first line", Bytes(":00000001FF junk\n")},
        {"S without a digit", Bytes("SX030000FC\n")},
        {"S-record too short", Bytes("S903000FC\n")},
        {"ELF magic cut short", {0x7F, 'E', 'L'}},
        {"PK followed by other bytes", {'P', 'K', 0x07, 0x08}},
        {"firmware", MakeImage(1024)},
    };
    for (const auto& [name, bytes] : kept)
        EXPECT_FALSE(IsCertainlyNotFirmware(bytes.data(), bytes.size())) << name;
}

TEST(FirmwareImage, AHexTextSavedAsTheImageIsRefusedOnLoad)
{
    ScratchFolder folder;
    folder.Write("DATA.bin", Bytes(":100000000C9434000C9446000C9446000C9446006A\r\n:00000001FF\r\n"));
    FirmwareImage image;
    EXPECT_EQ(LoadImage(1, &image), kImageNotFirmware);
    EXPECT_TRUE(image.bytes.empty());
}

}  // namespace
