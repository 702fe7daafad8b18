#include "update/file_signatures.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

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

// Deflate, none of the reserved flag bits, an extra-flags byte and an operating system the format
// defines, and the optional fields (extra, name, comment) inside the file.
bool GzipHeaderHolds(const uint8_t* bytes, size_t size)
{
    if (size < 18 || bytes[2] != 8 || (bytes[3] & 0xE0) != 0)
        return false;
    const uint8_t flags = bytes[3], extraFlags = bytes[8], system = bytes[9];
    if ((extraFlags != 0 && extraFlags != 2 && extraFlags != 4) || (system > 13 && system != 255))
        return false;
    size_t at = 10;
    if ((flags & 0x04) != 0) {
        if (at + 2 > size)
            return false;
        at += 2 + size_t{static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8)};
    }
    for (const uint8_t field : {uint8_t{0x08}, uint8_t{0x10}}) {  // name, comment: ended by a zero
        if ((flags & field) == 0)
            continue;
        while (at < size && bytes[at] != 0)
            ++at;
        ++at;
    }
    at += (flags & 0x02) != 0 ? 2 : 0;  // the header's CRC
    // The first deflate block's type is not the reserved one.
    return at < size && ((bytes[at] >> 1) & 3) != 3;
}

// A block size digit, then the first block's magic (pi) or the end of an empty stream's (sqrt pi).
bool Bzip2HeaderHolds(const uint8_t* bytes, size_t size)
{
    return size >= 10 && bytes[3] >= '1' && bytes[3] <= '9' &&
           (At(bytes, size, 4, "\x31\x41\x59\x26\x53\x59") || At(bytes, size, 4, "\x17\x72\x45\x38\x50\x90"));
}

// The frame as the format lays it out: the descriptor's reserved bit clear, a window of at most
// 2 GiB, then blocks of a defined type and at most 128 KiB each, inside the file, the last one
// flagged, and the frame (with its checksum) ending where the file ends or another frame begins.
bool ZstdFrameHolds(const uint8_t* bytes, size_t size)
{
    if (size < 5)
        return false;
    const uint8_t descriptor = bytes[4];
    const bool singleSegment = (descriptor & 0x20) != 0;
    if ((descriptor & 0x08) != 0 || (!singleSegment && (size < 6 || (bytes[5] >> 3) > 21)))
        return false;
    const size_t dictionary[] = {0, 1, 2, 4};
    const size_t contentSize[] = {singleSegment ? size_t{1} : 0, 2, 4, 8};
    size_t at = 5 + (singleSegment ? 0 : 1) + dictionary[descriptor & 3] + contentSize[descriptor >> 6];
    for (bool last = false; !last;) {
        if (at + 3 > size)
            return false;
        const uint32_t header = uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16;
        const uint32_t type = (header >> 1) & 3, length = header >> 3;
        if (type == 3 || length > 128 * 1024)
            return false;
        last = (header & 1) != 0;
        at += 3 + (type == 1 ? 1 : length);
    }
    at += (descriptor & 0x04) != 0 ? 4 : 0;
    return at == size || At(bytes, size, at, "\x28\xB5\x2F\xFD");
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

uint16_t Le16(const uint8_t* at)
{
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

uint16_t Be16(const uint8_t* at)
{
    return static_cast<uint16_t>(at[0] << 8 | at[1]);
}

uint32_t Be32(const uint8_t* at)
{
    return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | uint32_t{at[3]};
}

// After the start-of-image marker, a first segment as every encoder writes one (an application
// segment such as JFIF, Exif, ICC or Adobe, a quantisation or Huffman table, a frame header, a
// restart interval or a comment), whose length leads to the next marker.
bool JpegFirstSegmentHolds(const uint8_t* bytes, size_t size)
{
    size_t at = 3;
    while (at < size && bytes[at] == 0xFF)  // fill bytes before the marker
        ++at;
    if (at + 3 > size)
        return false;
    const uint8_t marker = bytes[at];
    const bool known = (marker >= 0xE0 && marker <= 0xEF) || marker == 0xDB || marker == 0xC4 ||
                       (marker >= 0xC0 && marker <= 0xC2) || marker == 0xDD || marker == 0xFE;
    const size_t next = at + 1 + size_t{Be16(bytes + at + 1)};
    return known && Be16(bytes + at + 1) >= 2 && next < size && bytes[next] == 0xFF;
}

bool GifVersionHolds(const uint8_t* bytes, size_t size)
{
    return size >= 6 && (bytes[4] == '7' || bytes[4] == '9') && bytes[5] == 'a';
}

// "BM" alone is two bytes: its reserved field zero, its information header one of the sizes
// Windows defines, the pixels after both and inside the picture's size.
bool BmpHeaderHolds(const uint8_t* bytes, size_t size)
{
    if (size < 26)
        return false;
    const uint32_t header = Le32(bytes + 14), pixels = Le32(bytes + 10);
    const bool knownHeader =
        header == 12 || header == 40 || header == 52 || header == 56 || header == 64 || header == 108 || header == 124;
    const uint32_t fileSize = Le32(bytes + 2);  // the whole picture's: more than the file when it was cut short
    return fileSize >= pixels && Le32(bytes + 6) == 0 && knownHeader && pixels >= 14 + header;
}

// The first directory of a TIFF, where its header points, in the header's byte order: a count of
// entries that fits the file, each entry's type one TIFF defines, and tags in ascending order.
bool TiffDirectoryHolds(const uint8_t* bytes, size_t size)
{
    if (size < 8)
        return false;
    const bool big = bytes[0] == 'M';
    const auto u16 = [&](size_t at) { return big ? Be16(bytes + at) : Le16(bytes + at); };
    const uint32_t directory = big ? Be32(bytes + 4) : Le32(bytes + 4);
    if (directory < 8 || directory > size - 2)
        return false;
    const size_t entries = u16(directory);
    if (entries == 0 || entries > 1000 || directory + 2 + 12 * entries > size)
        return false;
    for (size_t i = 0, previous = 0; i < entries; ++i) {
        const size_t entry = directory + 2 + 12 * i, tag = u16(entry), type = u16(entry + 2);
        if (type == 0 || type > 18 || (i > 0 && tag <= previous))
            return false;
        previous = tag;
    }
    return true;
}

// A RIFF file's form after its size: a WebP picture, a WAVE sound or an AVI video.
bool RiffFormHolds(const uint8_t* bytes, size_t size, std::string_view form)
{
    return At(bytes, size, 8, form) && Le32(bytes + 4) >= 4;
}

bool WebpHolds(const uint8_t* bytes, size_t size)
{
    return RiffFormHolds(bytes, size, "WEBP") &&
           (At(bytes, size, 12, "VP8 ") || At(bytes, size, 12, "VP8L") || At(bytes, size, 12, "VP8X"));
}

bool WaveOrAviHolds(const uint8_t* bytes, size_t size)
{
    return RiffFormHolds(bytes, size, "WAVE") || RiffFormHolds(bytes, size, "AVI ");
}

// An ISO media file's first box is its file type, whose major brand says what it holds.
bool FileTypeBrand(const uint8_t* bytes, size_t size, std::initializer_list<std::string_view> brands)
{
    if (size < 16)
        return false;
    const uint32_t box = Be32(bytes);
    if (box < 16 || box > 4096 || box % 4 != 0)
        return false;
    for (const std::string_view brand : brands)
        if (At(bytes, size, 8, brand))
            return true;
    return false;
}

bool HeicHolds(const uint8_t* bytes, size_t size)
{
    return FileTypeBrand(bytes, size, {"heic", "heix", "hevc", "heim", "heis", "mif1", "msf1"});
}

bool AvifHolds(const uint8_t* bytes, size_t size)
{
    return FileTypeBrand(bytes, size, {"avif", "avis"});
}

bool Mp4Holds(const uint8_t* bytes, size_t size)
{
    return FileTypeBrand(bytes, size, {"isom", "iso2", "mp41", "mp42", "M4A ", "M4V ", "qt  ", "3gp4", "3gp5"});
}

// An icon file's directory: a count of icons, each entry's planes and bits per pixel ones Windows
// uses, and its image inside the file after the directory.
bool IconDirectoryHolds(const uint8_t* bytes, size_t size)
{
    if (size < 6)
        return false;
    const size_t count = Le16(bytes + 4);
    const size_t directoryEnd = 6 + 16 * count;
    if (count == 0 || directoryEnd > size)
        return false;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* entry = bytes + 6 + 16 * i;
        const uint16_t bits = Le16(entry + 6);
        const uint32_t length = Le32(entry + 8), offset = Le32(entry + 12);
        const bool knownBits =
            bits == 0 || bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
        const bool cursor = bytes[2] == 2;  // its planes and bits stand for the hotspot
        if (entry[3] != 0 || (!cursor && (Le16(entry + 4) > 1 || !knownBits)) || length == 0 || offset < directoryEnd ||
            offset > size || length > size - offset)
            return false;
    }
    return true;
}

// A Mach-O header's CPU is one Apple builds for, and its file type one the format defines.
bool MachOHeaderHolds(const uint8_t* bytes, size_t size)
{
    if (size < 16)
        return false;
    const bool big = bytes[0] == 0xFE;
    const uint32_t cpu = big ? Be32(bytes + 4) : Le32(bytes + 4), type = big ? Be32(bytes + 12) : Le32(bytes + 12);
    const uint32_t family = cpu & 0x00FFFFFF;
    return (family == 7 || family == 12 || family == 18) && (cpu >> 24 == 0 || cpu >> 24 == 1 || cpu >> 24 == 2) &&
           type >= 1 && type <= 12;
}

// A universal (fat) Mach-O: a few architectures, the first one Apple builds for. A Java class file
// shares the magic, but its version (45 and up) stands where the count of architectures would.
bool FatMachOHolds(const uint8_t* bytes, size_t size)
{
    if (size < 12)
        return false;
    const uint32_t count = Be32(bytes + 4), family = Be32(bytes + 8) & 0x00FFFFFF;
    return count >= 1 && count <= 20 && (family == 7 || family == 12 || family == 18);
}

// "MZ" alone is two bytes; a Windows program's DOS header points at its "PE\0\0" header, and a DOS
// program's header holds together: its page counts give a length the file holds, its header and
// relocation table lie inside that length.
bool DosHeaderHolds(const uint8_t* bytes, size_t size)
{
    if (size < 0x1C)
        return false;
    const size_t lastPage = Le16(bytes + 2), pages = Le16(bytes + 4), relocations = Le16(bytes + 6);
    const size_t header = size_t{Le16(bytes + 8)} * 16, table = Le16(bytes + 0x18);
    if (lastPage >= 512 || pages == 0 || header < 0x20)
        return false;
    const size_t length = (pages - 1) * 512 + (lastPage == 0 ? 512 : lastPage);
    return length <= size && header <= length && table >= 0x1C && table + 4 * relocations <= header;
}

// An LZ4 frame descriptor: version 01, the reserved bits clear, a block size of 64 KiB to 4 MiB.
bool Lz4FrameHolds(const uint8_t* bytes, size_t size)
{
    return size >= 7 && (bytes[4] & 0xC2) == 0x40 && (bytes[5] & 0x8F) == 0 && (bytes[5] >> 4) >= 4;
}

// The .lzma header after its properties byte 0x5D (lc 3, lp 0, pb 2, as the tools write it) and a
// dictionary of 64 KiB or more: a dictionary that is a power of two or one and a half of one, the
// size of what it holds (unknown, or more than nothing and under a terabyte), and the compressed
// stream's first byte, which is always zero.
bool LzmaHeaderHolds(const uint8_t* bytes, size_t size)
{
    if (size < 14 || bytes[13] != 0)
        return false;
    const uint32_t dictionary = Le32(bytes + 1);
    bool roundSize = false;
    for (unsigned n = 12; n < 32; ++n)
        roundSize = roundSize || dictionary == 1u << n || dictionary == (1u << n) + (1u << (n - 1));
    const bool unknownLength = std::all_of(bytes + 5, bytes + 13, [](uint8_t b) { return b == 0xFF; });
    const bool knownLength = bytes[12] == 0 && bytes[11] == 0 && bytes[10] == 0 &&
                             std::any_of(bytes + 5, bytes + 10, [](uint8_t b) { return b != 0; });
    return roundSize && (unknownLength || knownLength);
}

// A cpio header of the portable formats: the rest of its header is ASCII digits.
bool CpioHeaderHolds(const uint8_t* bytes, size_t size, size_t length, bool hex)
{
    return size >= length && std::all_of(bytes + 6, bytes + length, [hex](uint8_t b) {
               return (b >= '0' && b <= (hex ? '9' : '7')) ||
                      (hex && ((b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f')));
           });
}

bool NewCpioHolds(const uint8_t* bytes, size_t size)
{
    return CpioHeaderHolds(bytes, size, 110, true);
}

bool OldCpioHolds(const uint8_t* bytes, size_t size)
{
    return CpioHeaderHolds(bytes, size, 76, false);
}

// An LZ4 file of the legacy format: its first block's compressed size, at most 8 MiB and inside
// the file.
bool Lz4LegacyHolds(const uint8_t* bytes, size_t size)
{
    return size >= 8 && Le32(bytes + 4) > 0 && Le32(bytes + 4) <= 8u << 20 && Le32(bytes + 4) <= size - 8;
}

// BigTIFF: offsets of 8 bytes, and the reserved field zero.
bool BigTiffHolds(const uint8_t* bytes, size_t size)
{
    const bool big = bytes[0] == 'M';
    return size >= 16 && (big ? Be16(bytes + 4) : Le16(bytes + 4)) == 8 && bytes[6] == 0 && bytes[7] == 0;
}

// A packet capture's file header: version 2.4.
bool PcapVersionHolds(const uint8_t* bytes, size_t size)
{
    const bool big = bytes[0] == 0xA1;
    return size >= 24 && (big ? Be16(bytes + 4) : Le16(bytes + 4)) == 2 &&
           (big ? Be16(bytes + 6) : Le16(bytes + 6)) == 4;
}

// pcapng's section header block: its byte-order magic.
bool PcapngSectionHolds(const uint8_t* bytes, size_t size)
{
    return At(bytes, size, 8, "\x4D\x3C\x2B\x1A") || At(bytes, size, 8, "\x1A\x2B\x3C\x4D");
}

// An MP3's ID3v2 tag: version 2 to 4, and a size of 7-bit bytes.
bool Id3TagHolds(const uint8_t* bytes, size_t size)
{
    return size >= 10 && bytes[3] >= 2 && bytes[3] <= 4 && bytes[4] == 0 &&
           std::all_of(bytes + 6, bytes + 10, [](uint8_t b) { return b < 0x80; });
}

// FLAC's first metadata block is its stream information, 34 bytes long.
bool FlacStreamInfoHolds(const uint8_t* bytes, size_t size)
{
    return size >= 8 && (bytes[4] & 0x7F) == 0 && bytes[5] == 0 && bytes[6] == 0 && bytes[7] == 34;
}

// An Ogg page: version 0 and a header type the format defines.
bool OggPageHolds(const uint8_t* bytes, size_t size)
{
    return size >= 6 && bytes[4] == 0 && bytes[5] <= 7;
}

// A tar archive of the old format, without the "ustar" magic: a name, then the header checksum.
bool OldTarHolds(const uint8_t* bytes, size_t size)
{
    return size >= 512 && bytes[0] != 0 &&
           std::all_of(bytes, bytes + 100, [](uint8_t b) { return b == 0 || b >= 0x20; }) &&
           TarChecksumHolds(bytes, size);
}

// A UF2 block ends with its own closing magic, 512 bytes from its start.
bool Uf2BlockHolds(const uint8_t* bytes, size_t size)
{
    return At(bytes, size, 508, "\x30\x6F\xB1\x0A");
}

// The DFU suffix that DFU tools append to an image: "UFD", its length 16, a DFU version, and the
// CRC-32 of everything before the CRC.
bool DfuSuffixHolds(const uint8_t* bytes, size_t size)
{
    if (size < 16 || !At(bytes, size, size - 8, "UFD\x10"))
        return false;
    const uint16_t dfu = Le16(bytes + size - 10);
    if (dfu != 0x0100 && dfu != 0x011A)
        return false;
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < size - 4; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = crc >> 1 ^ (0xEDB88320 & (0u - (crc & 1)));
    }
    return crc == Le32(bytes + size - 4);
}

// A zip entry's header: the version needed to extract it and its compression method, ones the
// format defines.
bool ZipEntryHolds(const uint8_t* bytes, size_t size)
{
    if (size < 10)
        return false;
    const uint16_t method = Le16(bytes + 8);
    return Le16(bytes + 4) <= 63 && (method == 0 || method == 8 || method == 9 || method == 12 || method == 14 ||
                                     method == 93 || method == 95 || method == 98 || method == 99);
}

// An empty zip's end record: one disk, no entries, and no comment beyond the file.
bool EmptyZipHolds(const uint8_t* bytes, size_t size)
{
    return size >= 22 && Le32(bytes + 4) == 0 && Le16(bytes + 8) == 0 && Le16(bytes + 10) == 0 &&
           22 + size_t{Le16(bytes + 20)} == size;
}

const std::vector<FileSignature> kSignatures = {
    // Archives and compressed files.
    {"a zip archive", 0, "PK\x03\x04", ZipEntryHolds},
    {"a zip archive", 0, "PK\x05\x06", EmptyZipHolds},  // an empty one
    {"a gzip archive", 0, "\x1F\x8B", GzipHeaderHolds},
    {"a bzip2 archive", 0, "BZh", Bzip2HeaderHolds},
    {"an xz archive", 0, std::string_view("\xFD\x37zXZ\0", 6), nullptr},
    {"a zstd archive", 0, "\x28\xB5\x2F\xFD", ZstdFrameHolds},
    {"an lz4 archive", 0, "\x04\x22\x4D\x18", Lz4FrameHolds},
    {"an lz4 archive", 0, "\x02\x21\x4C\x18", Lz4LegacyHolds},
    {"an lzma archive", 0, std::string_view("\x5D\0\0", 3), LzmaHeaderHolds},
    {"a 7z archive", 0, "7z\xBC\xAF\x27\x1C", nullptr},
    {"a RAR archive", 0, "Rar!\x1A\x07", RarVersionHolds},
    {"a tar archive", 257, "ustar", TarChecksumHolds},
    {"a cabinet (.cab) archive", 0, "MSCF", CabinetHeaderHolds},
    {"a Debian package or ar archive (.deb, .a)", 0, "!<arch>\n", nullptr},
    {"a Debian package or ar archive (.deb, .a)", 0, "!<thin>\n", nullptr},
    {"a cpio archive", 0, "070701", NewCpioHolds},
    {"a cpio archive", 0, "070702", NewCpioHolds},
    {"a cpio archive", 0, "070707", OldCpioHolds},
    // Programs.
    {"a Linux program (ELF)", 0, "\x7F\x45LF", ElfIdentHolds},
    {"a Windows program (.exe or .dll)", 0, "MZ", PeHeaderWhereTheDosHeaderSays},
    {"a DOS program (.exe)", 0, "MZ", DosHeaderHolds},
    {"a macOS program (Mach-O)", 0, "\xFE\xED\xFA\xCE", MachOHeaderHolds},
    {"a macOS program (Mach-O)", 0, "\xFE\xED\xFA\xCF", MachOHeaderHolds},
    {"a macOS program (Mach-O)", 0, "\xCE\xFA\xED\xFE", MachOHeaderHolds},
    {"a macOS program (Mach-O)", 0, "\xCF\xFA\xED\xFE", MachOHeaderHolds},
    {"a macOS program (Mach-O)", 0, "\xCA\xFE\xBA\xBE", FatMachOHolds},
    {"a macOS program (Mach-O)", 0, "\xCA\xFE\xBA\xBF", FatMachOHolds},
    // Documents, shortcuts and what a Mac leaves beside a copied file.
    {"a PDF document", 0, "%PDF-", PdfVersionHolds},
    {"an Office document or Windows installer (.doc, .xls, .msi)", 0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", nullptr},
    {"a Windows shortcut (.lnk)", 0, std::string_view("\x4C\0\0\0\x01\x14\x02\0\0\0\0\0\xC0\0\0\0\0\0\0\x46", 20),
     nullptr},
    {"a macOS companion file (._ AppleDouble)", 0, std::string_view("\0\x05\x16\x07\0\x02\0\0", 8), nullptr},
    {"a macOS companion file (._ AppleDouble)", 0, std::string_view("\0\x05\x16\0\0\x02\0\0", 8), nullptr},
    // Pictures.
    {"a PNG picture", 0, "\x89PNG\r\n\x1A\n", nullptr},
    {"a JPEG picture", 0, "\xFF\xD8\xFF", JpegFirstSegmentHolds},
    {"a GIF picture", 0, "GIF8", GifVersionHolds},
    {"a BMP picture", 0, "BM", BmpHeaderHolds},
    {"a TIFF picture", 0, std::string_view("II*\0", 4), TiffDirectoryHolds},
    {"a TIFF picture", 0, std::string_view("MM\0*", 4), TiffDirectoryHolds},
    {"a TIFF picture", 0, std::string_view("II+\0", 4), BigTiffHolds},
    {"a TIFF picture", 0, std::string_view("MM\0+", 4), BigTiffHolds},
    {"a WebP picture", 0, "RIFF", WebpHolds},
    {"a HEIC picture", 4, "ftyp", HeicHolds},
    {"an AVIF picture", 4, "ftyp", AvifHolds},
    {"an icon (.ico)", 0, std::string_view("\0\0\x01\0", 4), IconDirectoryHolds},
    {"a cursor (.cur)", 0, std::string_view("\0\0\x02\0", 4), IconDirectoryHolds},
    // Sound and video whose magic is long enough to be cheap.
    {"a sound or video file (.wav, .avi)", 0, "RIFF", WaveOrAviHolds},
    {"a video or sound file (.mp4, .mov, .m4a)", 4, "ftyp", Mp4Holds},
    {"a sound file (.mp3)", 0, "ID3", Id3TagHolds},
    {"a sound file (.flac)", 0, "fLaC", FlacStreamInfoHolds},
    {"a sound or video file (.ogg, .opus)", 0, "OggS", OggPageHolds},
    {"a video file (.mkv, .webm)", 0, "\x1A\x45\xDF\xA3", nullptr},
    // Files a technician's PC makes for other work.
    {"a packet capture (.pcap)", 0, "\xD4\xC3\xB2\xA1", PcapVersionHolds},
    {"a packet capture (.pcap)", 0, "\xA1\xB2\xC3\xD4", PcapVersionHolds},
    {"a packet capture (.pcap)", 0, "\x4D\x3C\xB2\xA1", PcapVersionHolds},
    {"a packet capture (.pcap)", 0, "\xA1\xB2\x3C\x4D", PcapVersionHolds},
    {"a packet capture (.pcapng)", 0, "\x0A\x0D\x0D\x0A", PcapngSectionHolds},
    {"a database (SQLite)", 0, std::string_view("SQLite format 3\0", 16), nullptr},
    // Firmware in a container, where the board takes the raw image.
    {"a UF2 firmware container (.uf2)", 0, "UF2\nWQ]\x9E", Uf2BlockHolds},
    {"a DfuSe firmware container (.dfu)", 0, "DfuSe\x01", nullptr},
};

}  // namespace

const std::vector<FileSignature>& NotFirmwareSignatures()
{
    return kSignatures;
}

const char* SignedFileKind(const uint8_t* bytes, size_t size)
{
    for (const FileSignature& signature : kSignatures) {
        // The first byte alone turns most signatures away, cheaper than the whole comparison.
        if (size <= signature.offset || bytes[signature.offset] != static_cast<uint8_t>(signature.magic[0]))
            continue;
        if (At(bytes, size, signature.offset, signature.magic) &&
            (signature.structureHolds == nullptr || signature.structureHolds(bytes, size)))
            return signature.kind;
    }
    if (OldTarHolds(bytes, size))
        return "a tar archive";
    if (DfuSuffixHolds(bytes, size))
        return "an image with a DFU suffix (.dfu)";
    return nullptr;
}
