#include "update/file_signatures.h"

#include <cstring>

namespace {

bool At(const uint8_t* bytes, size_t size, size_t offset, std::string_view text)
{
    return size >= offset + text.size() && std::memcmp(bytes + offset, text.data(), text.size()) == 0;
}

uint32_t Le32(const uint8_t* at)
{
    return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

// "MZ" alone is two bytes; a Windows program's DOS header points at its "PE\0\0" header.
bool PeHeaderWhereTheDosHeaderSays(const uint8_t* bytes, size_t size)
{
    if (size < 0x40)
        return false;
    const uint32_t pe = Le32(bytes + 0x3C);
    return pe >= 0x40 && At(bytes, size, pe, std::string_view("PE\0\0", 4));
}

// Class 32 or 64 bits, either byte order, ELF version 1.
bool ElfIdentHolds(const uint8_t* bytes, size_t size)
{
    return size >= 7 && (bytes[4] == 1 || bytes[4] == 2) && (bytes[5] == 1 || bytes[5] == 2) && bytes[6] == 1;
}

// Deflate, and none of the reserved flag bits.
bool GzipHeaderHolds(const uint8_t* bytes, size_t size)
{
    return size >= 4 && bytes[2] == 8 && (bytes[3] & 0xE0) == 0;
}

// A block size digit, then the first block's magic (pi) or the end of an empty stream's (sqrt pi).
bool Bzip2HeaderHolds(const uint8_t* bytes, size_t size)
{
    return size >= 10 && bytes[3] >= '1' && bytes[3] <= '9' &&
           (At(bytes, size, 4, "\x31\x41\x59\x26\x53\x59") || At(bytes, size, 4, "\x17\x72\x45\x38\x50\x90"));
}

// The frame header descriptor's reserved bit is clear.
bool ZstdFrameHolds(const uint8_t* bytes, size_t size)
{
    return size >= 5 && (bytes[4] & 0x08) == 0;
}

// RAR 1.5 to 4 ("Rar!\x1A\x07\x00") or RAR 5 ("Rar!\x1A\x07\x01\x00").
bool RarVersionHolds(const uint8_t* bytes, size_t size)
{
    return size >= 8 && (bytes[6] == 0 || (bytes[6] == 1 && bytes[7] == 0));
}

// A cabinet's first reserved field is zero and its format version is 1.3.
bool CabinetHeaderHolds(const uint8_t* bytes, size_t size)
{
    return size >= 26 && Le32(bytes + 4) == 0 && bytes[24] == 3 && bytes[25] == 1;
}

// The first header's checksum: the sum of its 512 bytes, the checksum field counted as spaces.
bool TarChecksumHolds(const uint8_t* bytes, size_t size)
{
    if (size < 512)
        return false;
    unsigned sum = 0;
    for (size_t i = 0; i < 512; ++i)
        sum += i >= 148 && i < 156 ? ' ' : bytes[i];
    unsigned stored = 0;
    size_t i = 148;
    while (i < 156 && bytes[i] == ' ')
        ++i;
    const size_t first = i;
    for (; i < 156 && bytes[i] >= '0' && bytes[i] <= '7'; ++i)
        stored = stored * 8 + (bytes[i] - '0');
    return i > first && (i == 156 || bytes[i] == ' ' || bytes[i] == 0) && stored == sum;
}

bool PdfVersionHolds(const uint8_t* bytes, size_t size)
{
    return size >= 6 && bytes[5] >= '1' && bytes[5] <= '9';
}

// JFIF or Exif, as cameras, phones and browsers save them.
bool JpegAppHeaderHolds(const uint8_t* bytes, size_t size)
{
    return (At(bytes, size, 3, "\xE0") && At(bytes, size, 6, std::string_view("JFIF\0", 5))) ||
           (At(bytes, size, 3, "\xE1") && At(bytes, size, 6, std::string_view("Exif\0\0", 6)));
}

bool GifVersionHolds(const uint8_t* bytes, size_t size)
{
    return size >= 6 && (bytes[4] == '7' || bytes[4] == '9') && bytes[5] == 'a';
}

const std::vector<FileSignature> kSignatures = {
    {"a zip archive", 0, "PK\x03\x04", nullptr},
    {"a zip archive", 0, "PK\x05\x06", nullptr},  // an empty one
    {"a gzip archive", 0, "\x1F\x8B", GzipHeaderHolds},
    {"a bzip2 archive", 0, "BZh", Bzip2HeaderHolds},
    {"an xz archive", 0, std::string_view("\xFD\x37zXZ\0", 6), nullptr},
    {"a zstd archive", 0, "\x28\xB5\x2F\xFD", ZstdFrameHolds},
    {"a 7z archive", 0, "7z\xBC\xAF\x27\x1C", nullptr},
    {"a RAR archive", 0, "Rar!\x1A\x07", RarVersionHolds},
    {"a tar archive", 257, "ustar", TarChecksumHolds},
    {"a cabinet (.cab) archive", 0, "MSCF", CabinetHeaderHolds},
    {"a Linux program (ELF)", 0, "\x7F\x45LF", ElfIdentHolds},
    {"a Windows program (.exe or .dll)", 0, "MZ", PeHeaderWhereTheDosHeaderSays},
    {"a PDF document", 0, "%PDF-", PdfVersionHolds},
    {"an Office document or Windows installer (.doc, .xls, .msi)", 0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", nullptr},
    {"a PNG picture", 0, "\x89PNG\r\n\x1A\n", nullptr},
    {"a JPEG picture", 0, "\xFF\xD8\xFF", JpegAppHeaderHolds},
    {"a GIF picture", 0, "GIF8", GifVersionHolds},
};

}  // namespace

const std::vector<FileSignature>& NotFirmwareSignatures()
{
    return kSignatures;
}

const char* SignedFileKind(const uint8_t* bytes, size_t size)
{
    for (const FileSignature& signature : kSignatures) {
        if (At(bytes, size, signature.offset, signature.magic) &&
            (signature.structureHolds == nullptr || signature.structureHolds(bytes, size)))
            return signature.kind;
    }
    return nullptr;
}
