// What is refused as certainly no firmware image, and what must always be written: text in every
// encoding a PC saves, files made by the tools that make them, and the near misses of each rule.
#include "tests/firmware_sweep.h"
#include "tests/test_support.h"
#include "update/image_format.h"
#include "update/image_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Every byte of a literal, embedded zero bytes included (but not the terminating one).
template <size_t N> std::vector<uint8_t> Raw(const char (&literal)[N])
{
    // N counts the terminating NUL, so N - 1 keeps exactly the bytes written in the literal. For
    // example, Raw("7z\xBC\xAF\x27\x1C\x00\x04") yields 8 bytes, including the zero.
    return std::vector<uint8_t>(literal, literal + N - 1);
}

// Turns a null result from NotFirmwareKind into the word "firmware", so every expectation compares
// one string: either the refused kind or "firmware". The kind strings must match NotFirmwareKind's
// wording character for character.
std::string KindOf(const std::vector<uint8_t>& bytes)
{
    const char* kind = NotFirmwareKind(bytes.data(), bytes.size());
    return kind == nullptr ? "firmware" : kind;
}

// Each byte is the low 8 bits of one 32-bit draw. Because every caller passes a fixed-seeded
// generator, the same bytes come back on each run and a failure reproduces.
std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(rng());
    return bytes;
}

// UTF-8 to UTF-16 or UTF-32 (`unitBytes` 2 or 4), in either byte order, with or without its
// byte-order mark.
std::vector<uint8_t> Wide(const std::string& utf8, size_t unitBytes, bool bigEndian, bool marked = true)
{
    // Each code unit appends exactly unitBytes bytes. A UTF-16 result therefore has an even length
    // unless a caller trims it afterwards.
    std::vector<uint8_t> out;
    // Writes the low unitBytes bytes of unit, least significant first or last. For example, 0xFEFF
    // becomes FF FE in UTF-16 LE, FE FF in UTF-16 BE, and FF FE 00 00 in UTF-32 LE.
    const auto put = [&](uint32_t unit) {
        for (size_t k = 0; k < unitBytes; ++k)
            out.push_back(static_cast<uint8_t>(unit >> (8 * (bigEndian ? unitBytes - 1 - k : k))));
    };
    // The mark is just the character U+FEFF encoded like any other unit, so it takes the chosen
    // width and byte order.
    if (marked)
        put(0xFEFF);
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<uint8_t>(utf8[i]);
        // Assumes i always sits on a lead byte, which holds for well-formed UTF-8. Continuation
        // bytes are consumed by the loop below, never read as leads.
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // Keeps only the payload bits of the lead byte: 0xFF >> 3 = 0x1F for two-byte sequences,
        // 0x0F for three and 0x07 for four.
        uint32_t c = length == 1 ? lead : lead & (0xFFu >> (length + 1));
        // Each continuation byte adds its low six bits. For example, C3 BC gives (0x03 << 6) |
        // 0x3C = 0xFC.
        for (size_t k = 1; k < length; ++k)
            c = c << 6 | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
        // Code points beyond 0xFFFF need a surrogate pair in UTF-16, while UTF-32 writes them
        // whole. For 0x1F527: 0x1F527 - 0x10000 = 0xF527, so the high unit is 0xD800 + 0x3D =
        // 0xD83D and the low unit is 0xDC00 + 0x127 = 0xDD27.
        if (c >= 0x10000 && unitBytes == 2) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
        // Skips the whole sequence, so the next lead byte is read next.
        i += length;
    }
    return out;
}

// Replaces each LF with end and copies every other character unchanged. This turns LF text into
// its CR LF or CR form.
std::string WithLineEnds(const std::string& text, const std::string& end)
{
    std::string out;
    for (char c : text)
        out += c == '\n' ? end : std::string(1, c);
    return out;
}

// Each pair holds the expected kind and its LF UTF-8 text. Every text is pushed through every
// encoding below, so its kind must hold however it was saved.
// FilesMadeByTheirToolsAreJudgedAsTheyAre picks entries 2, 6, 4 and 5 by index, so reordering this
// list changes that test's input.
const std::vector<std::pair<std::string, std::string>> kTexts = {
    {"Intel HEX text", ":100000000C9434000C9446000C9446000C9446006A\n:00000001FF\n"},
    {"S-record text", "S00F000068656C6C6F202020202000003C\nS9030000FC\n"},
    {"an HTML page",
     "<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head>\n"
     "<body>The link has expired.</body></html>\n"},
    {"an HTML page", "<!-- saved from url=(0042)https://downloads.example/DATA.bin -->\n<html><body></body></html>\n"},
    {"an XML document", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>AccessDenied</Code></Error>\n"},
    {"JSON text", "{\"error\": \"not found\", \"file\": \"DATA.bin\"}\n"},
    {"a text file", "Firmware 1.5 für die Größe M – 更新 ✓ 🔧\nCopy DATA.bin beside the tool.\n"},
};

TEST(ImageFormat, TextIsRefusedInEveryEncodingAPcSaves)
{
    // Each entry turns LF UTF-8 text into the bytes a PC program may save. Some combine two
    // variations, such as CR LF with a trailing Ctrl-Z, or CR LF inside UTF-16 LE and UTF-32 BE.
    const std::vector<std::pair<std::string, std::function<std::vector<uint8_t>(const std::string&)>>> encodings = {
        {"UTF-8, LF", [](const std::string& t) { return Bytes(t); }},
        {"UTF-8, CR LF", [](const std::string& t) { return Bytes(WithLineEnds(t, "\r\n")); }},
        {"UTF-8, CR", [](const std::string& t) { return Bytes(WithLineEnds(t, "\r")); }},
        {"UTF-8 with a byte-order mark", [](const std::string& t) { return Bytes("\xEF\xBB\xBF" + t); }},
        {"leading blank lines", [](const std::string& t) { return Bytes("\r\n\r\n  \t\n" + t); }},
        {"trailing Ctrl-Z", [](const std::string& t) { return Bytes(WithLineEnds(t, "\r\n") + "\x1A\x1A"); }},
        {"a trailing NUL", [](const std::string& t) { return Bytes(t + std::string(1, '\0')); }},
        {"UTF-16 LE", [](const std::string& t) { return Wide(WithLineEnds(t, "\r\n"), 2, false); }},
        {"UTF-16 BE", [](const std::string& t) { return Wide(t, 2, true); }},
        {"UTF-16 LE cut at an odd length",
         [](const std::string& t) {
             // Dropping the last byte leaves half a UTF-16 unit at the end. The text must still be
             // recognised with that unpaired byte.
             std::vector<uint8_t> bytes = Wide(t, 2, false);
             bytes.pop_back();
             return bytes;
         }},
        {"UTF-32 LE", [](const std::string& t) { return Wide(t, 4, false); }},
        {"UTF-32 BE", [](const std::string& t) { return Wide(WithLineEnds(t, "\r\n"), 4, true); }},
    };
    // Every pair of text and encoding must give exactly that text's kind. For example, the HTML
    // page in UTF-32 BE with CR LF must still come out as "an HTML page", not just as some
    // non-firmware kind.
    for (const auto& [kind, text] : kTexts) {
        for (const auto& [encoding, encode] : encodings)
            EXPECT_EQ(KindOf(encode(text)), kind) << encoding << ": " << text;
    }
}

// Each signature told at its offset, made as small as its structure allows.
TEST(ImageFormat, SignedFilesAreRefusedByTheirSignatureAndStructure)
{
    // The smallest executable shape: bytes 0x3C and 0x3D hold the little-endian offset of the PE
    // header, here 0x0080. At that offset sit 'P', 'E' and the zeros that follow from the vector's
    // fill.
    std::vector<uint8_t> pe(0x100, 0);
    pe[0] = 'M';
    pe[1] = 'Z';
    pe[0x3C] = 0x80;
    pe[0x80] = 'P';
    pe[0x81] = 'E';
    // A tar header built at its fixed offsets: the name at 0, the magic at 257 and the checksum
    // field at 148. The vector spans 1024 bytes, and everything unset is zero.
    std::vector<uint8_t> tar(1024, 0);
    const std::string name = "DATA.bin";
    std::copy(name.begin(), name.end(), tar.begin());
    const std::string magic = "ustar  ";
    std::copy(magic.begin(), magic.end(), tar.begin() + 257);
    // Tar's checksum sums every header byte with the 8-byte checksum field counted as spaces. That
    // field is still zero here, so 8 * ' ' = 256 stands in for it. The second 512 bytes are all
    // zero and add nothing to the sum.
    unsigned sum = 8 * ' ';
    for (uint8_t b : tar)
        sum += b;
    char checksum[8];
    // Six octal digits and a NUL fill the first 7 bytes of the 8-byte field; the eighth byte stays
    // zero.
    std::snprintf(checksum, sizeof checksum, "%06o", sum);
    std::copy(checksum, checksum + 7, tar.begin() + 148);
    // "MSCF" plus 20 zeros places the two bytes that follow at offsets 24 and 25. This pair (03
    // 01) is refused, while 04 01 in the next test must be written.
    std::vector<uint8_t> cab = Bytes(std::string("MSCF", 4) + std::string(20, '\0') + "\x03\x01");

    // Each case is as short as its refusal allows. A kind listed twice (zip, RAR, JPEG) covers two
    // different signatures or layouts of that format.
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> cases = {
        {"a zip archive", Raw("PK\x03\x04\x14\x00\x00\x00\x08\x00")},
        {"a zip archive", Bytes("PK\x05\x06" + std::string(18, '\0'))},
        {"a gzip archive", Raw("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00")},
        {"a bzip2 archive", Bytes("BZh91AY&SY")},
        {"an xz archive", Raw("\xFD"
                              "7zXZ\0\0\x04")},
        {"a zstd archive", Raw("\x28\xB5\x2F\xFD\x20\x00\x01\x00\x00")},
        {"a 7z archive", Raw("7z\xBC\xAF\x27\x1C\x00\x04")},
        {"a RAR archive", Raw("Rar!\x1A\x07\x00\xCF")},
        {"a RAR archive", Raw("Rar!\x1A\x07\x01\x00")},
        {"a tar archive", tar},
        {"a cabinet (.cab) archive", cab},
        {"a Linux program (ELF)", Raw("\x7F"
                                      "ELF\x02\x01\x01\x00")},
        {"a Windows program (.exe or .dll)", pe},
        {"a PDF document", Bytes("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n")},
        {"an Office document or Windows installer (.doc, .xls, .msi)", Raw("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\x00")},
        {"a PNG picture", Raw("\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR")},
        {"a JPEG picture", Raw("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xFF\xDB")},
        {"a JPEG picture", Raw("\xFF\xD8\xFF\xE1\x00\x08"
                               "Exif\x00\x00\xFF\xDB")},
        {"a sound or video file (.wav, .avi)", Raw("RIFF\x24\x00\x00\x00WAVEfmt ")},
        {"a video or sound file (.mp4, .mov, .m4a)", Raw("\x00\x00\x00\x18"
                                                         "ftypmp42\x00\x00\x00\x00mp42isom")},
        {"a GIF picture", Raw("GIF89a\x01\x00\x01\x00\x80")},
    };
    for (const auto& [kind, bytes] : cases)
        EXPECT_EQ(KindOf(bytes), kind);
}

// A signature cut short and followed by other bytes, or whole but with the structure it promises
// missing, may still be firmware.
TEST(ImageFormat, NearMissesOfEverySignatureAreWritten)
{
    // A fixed seed keeps both the random background and the chosen break bytes the same on every
    // run.
    std::mt19937 rng(2026);
    // Each signature carries an offset, its magic bytes, the kind it reports, and (used by a later
    // test) a structure check.
    const std::vector<FileSignature>& signatures = NotFirmwareSignatures();
    // The next byte after `prefix` at `offset` that no signature continues with.
    const auto notContinuing = [&](size_t offset, std::string_view prefix) {
        // Draws until it finds a byte b such that no signature at this offset has a magic starting
        // with prefix followed by b. The bytes written then match the prefix but cannot be
        // completed into any signature at that offset.
        for (;;) {
            const auto b = static_cast<uint8_t>(rng());
            const bool continues = std::any_of(signatures.begin(), signatures.end(), [&](const FileSignature& s) {
                return s.offset == offset && s.magic.size() > prefix.size() &&
                       s.magic.substr(0, prefix.size()) == prefix && static_cast<uint8_t>(s.magic[prefix.size()]) == b;
            });
            if (!continues)
                return b;
        }
    };
    // For every signature and every proper prefix length from 1 to size - 1, the prefix goes at
    // the signature's offset in 1024 random bytes, followed by a breaking byte. For example, a
    // 7-byte magic yields six images, cut after 1 through 6 bytes.
    for (const FileSignature& signature : signatures) {
        for (size_t length = 1; length < signature.magic.size(); ++length) {
            std::vector<uint8_t> bytes = RandomBytes(rng, 1024);
            // Needs offset + magic length to stay within the 1024 bytes, since the breaking byte
            // is written at offset + length.
            std::copy(signature.magic.begin(), signature.magic.begin() + static_cast<long>(length),
                      bytes.begin() + static_cast<long>(signature.offset));
            bytes[signature.offset + length] = notContinuing(signature.offset, signature.magic.substr(0, length));
            EXPECT_EQ(KindOf(bytes), "firmware") << signature.kind << ", " << length << " bytes of its signature";
        }
    }

    // Whole signatures without the structure they promise.
    std::vector<uint8_t> mz = RandomBytes(rng, 1024);
    // Bytes 0x3C and 0x3D read little-endian give 0x0100. Setting 'N' there ensures the random
    // byte at that offset cannot be the 'P' a PE header starts with.
    mz[0] = 'M';
    mz[1] = 'Z';
    mz[0x3C] = 0x00;
    mz[0x3D] = 0x01;  // a PE header at 0x100 that is not there
    mz[0x100] = 'N';
    // A 0x40-byte DOS header whose pointer names offset 0x3E, only two bytes before the end. The
    // header it points to cannot fit, so the "MZ" alone must not refuse the file.
    std::vector<uint8_t> mzPointingPastTheEnd(0x40, 0x00);
    mzPointingPastTheEnd[0] = 'M';
    mzPointingPastTheEnd[1] = 'Z';
    mzPointingPastTheEnd[0x3C] = 0x3E;
    // The ustar magic is in place, but the fixed digits in the checksum field do not equal the sum
    // of the zero header. The file must therefore be written.
    std::vector<uint8_t> tarWithABadChecksum(1024, 0x00);
    const std::string ustar = "ustar  ";
    std::copy(ustar.begin(), ustar.end(), tarWithABadChecksum.begin() + 257);
    std::copy_n("0012345", 7, tarWithABadChecksum.begin() + 148);
    // Each entry keeps, or nearly keeps, a signature's magic but breaks one field its format
    // promises: a class, method, flag, version, length, brand or closing magic. None of these may
    // be refused.
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> broken = {
        {"a Windows program without its PE header", mz},
        {"a DOS header pointing past the end", mzPointingPastTheEnd},
        {"a tar header whose checksum does not hold", tarWithABadChecksum},
        {"ELF magic alone", Raw("\x7F"
                                "ELF")},
        {"ELF of class 3", Raw("\x7F"
                               "ELF\x03\x01\x01\x00")},
        {"gzip of method 7", Raw("\x1F\x8B\x07\x00\x00\x00\x00\x00\x00\x03\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00")},
        {"gzip with a reserved flag",
         Raw("\x1F\x8B\x08\x80\x00\x00\x00\x00\x00\x03\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00")},
        {"gzip of an unknown system",
         Raw("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x40\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00")},
        {"gzip whose name runs past the end", Raw("\x1F\x8B\x08\x08\x00\x00\x00\x00\x00\x03"
                                                  "DATA.binDATA.binDATA.bin")},
        {"zstd whose first block runs past the end", Raw("\x28\xB5\x2F\xFD\x20\x00\x01\x48\x00\x00\x00")},
        {"zstd without a last block", Raw("\x28\xB5\x2F\xFD\x20\x00\x00\x00\x00\x00\x00\x00")},
        {"lzma holding nothing, then zeros", Raw("\x5D\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00")},
        {"bzip2 without its block magic", Bytes("BZh91AY&SX")},
        {"zstd with its reserved bit", Raw("\x28\xB5\x2F\xFD\x08\x00\x01\x00\x00")},
        {"RAR of version 2", Raw("Rar!\x1A\x07\x02\x00")},
        {"a cabinet of version 1.4", Bytes(std::string("MSCF", 4) + std::string(20, '\0') + "\x04\x01")},
        {"%PDF- without a version", Raw("%PDF-x\xE2\x00")},
        {"a JPEG segment running past the end", Raw("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01")},
        {"a JPEG start with a marker no encoder writes first", Raw("\xFF\xD8\xFF\xD9\x00\x04\x00\x00\xFF\xDB")},
        {"a Java class file (the fat Mach-O magic)", Raw("\xCA\xFE\xBA\xBE\x00\x00\x00\x34\x00\x1D")},
        {"RIFF of another form", Raw("RIFF\x24\x00\x00\x00"
                                     "ABCDfmt ")},
        {"a file type box of another brand", Raw("\x00\x00\x00\x18"
                                                 "ftypabcd\x00\x00\x00\x00"
                                                 "abcdisom")},
        {"lz4 of frame version 2", Raw("\x04\x22\x4D\x18\x80\x40\x00")},
        {"a cpio header of other characters", Bytes("070701" + std::string(104, 'x'))},
        {"a UF2 block without its closing magic", Bytes("UF2\nWQ]\x9E" + std::string(600, '\0'))},
        {"GIF8 of no version", Raw("GIF88a\x01\x00")},
    };
    for (const auto& [name, bytes] : broken)
        EXPECT_EQ(KindOf(bytes), "firmware") << name;
}

TEST(ImageFormat, RawImagesAreNeverRefused)
{
    // Images of 1 to 4096 bytes (1 + rng() % 4096), never empty. Every refusal is counted, so one
    // failure reports the total rather than stopping the loop.
    std::mt19937 rng(7);
    int refused = 0;
    for (int draw = 0; draw < 3000; ++draw) {
        const std::vector<uint8_t> image = RandomBytes(rng, 1 + rng() % 4096);
        refused += NotFirmwareKind(image.data(), image.size()) != nullptr;
    }
    EXPECT_EQ(refused, 0) << "of 3000 random images";
    // Sizes sit on either side of 32 and 512 and include 1 and the largest size. The fill argument
    // is the size's low byte, so 512 and 130560 both pass 0, while 513 passes 1.
    for (const size_t size : std::initializer_list<size_t>{1, 2, 10, 11, 31, 32, 33, 512, 513, 130560})
        EXPECT_EQ(KindOf(MakeImage(size, static_cast<uint8_t>(size))), "firmware") << size;

    // A byte-order mark, or a record's first character, in front of binary.
    for (const std::string& lead :
         {std::string("\xEF\xBB\xBF"), std::string("\xFF\xFE"), std::string("\xFE\xFF"), std::string("\xFF\xFE\0\0", 4),
          std::string("\0\0\xFE\xFF", 4), std::string(":"), std::string(":10"), std::string("S1")}) {
        // A byte-order mark or a record's opening characters are followed by 32 to 1055 bytes of
        // binary. A text-looking start alone must never make binary look like text.
        for (int draw = 0; draw < 100; ++draw) {
            std::vector<uint8_t> bytes = Bytes(lead);
            // Even draws use random bytes and odd draws use a MakeImage program, so both kinds of
            // binary follow each lead.
            const std::vector<uint8_t> rest =
                draw % 2 == 0 ? RandomBytes(rng, 32 + rng() % 1024) : MakeImage(32 + rng() % 1024, 0x20);
            bytes.insert(bytes.end(), rest.begin(), rest.end());
            EXPECT_EQ(KindOf(bytes), "firmware") << "\"" << lead << "\" and binary, draw " << draw;
        }
    }
}

// Random bytes drawn from the text bytes alone: any value but NUL to ACK, SO to SUB, FS to US and DEL.
std::vector<uint8_t> RandomTextBytes(std::mt19937& rng, size_t size)
{
    // Rejection sampling: draws until size bytes pass the filter. For example, 0x0A and 0x80 are
    // kept, while 0x0E and 0x7F are dropped.
    std::vector<uint8_t> bytes;
    while (bytes.size() < size) {
        const auto b = static_cast<uint8_t>(rng());
        if (b >= 0x20 ? b != 0x7F : (b >= 0x07 && b <= 0x0D) || b == 0x1B)
            bytes.push_back(b);
    }
    return bytes;
}

// Text of any language is told by the bytes it never holds: 256 text bytes, of any values, are
// text; one control byte that only binary holds makes them data again. A trailing run of one value
// (an editor's Ctrl-Z, a NUL, erased flash) is left out of the judgement.
TEST(ImageFormat, LongTextIsToldByTheBytesNoTextHolds)
{
    std::mt19937 rng(41);
    // Fixes the last two bytes to 'y' then 'x', so the trailing run of one value is only the final
    // byte and every earlier byte is judged. Requires size of at least 2.
    const auto text = [&](size_t size) {
        std::vector<uint8_t> bytes = RandomTextBytes(rng, size);
        bytes.back() = 'x';  // a trailing run of one byte: every byte before it is judged
        bytes[size - 2] = 'y';
        return bytes;
    };
    // Returns a copy with one byte replaced. Each case therefore starts from the same text and
    // differs in one place.
    const auto with = [](std::vector<uint8_t> bytes, size_t at, uint8_t value) {
        bytes[at] = value;
        return bytes;
    };
    // Appends count copies of value to a copy, forming the trailing run under test.
    const auto followedBy = [](std::vector<uint8_t> bytes, size_t count, uint8_t value) {
        bytes.insert(bytes.end(), count, value);
        return bytes;
    };
    // text(leastSize) has exactly kLeastTextToTell judged bytes before the final 'x'.
    const size_t leastSize = kLeastTextToTell + 1;  // the least, and a trailing run of one byte
    const std::vector<uint8_t> least = text(leastSize);
    // These are only required to be refused as something; the exact kind is not checked here. The
    // padding cases append one repeated value, which is left out of the judgement as the run and
    // leaves the same text. ESC at 100 is in the text set used by RandomTextBytes.
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> refused = {
        {"the least text bytes and a last one", least},
        {"two blocks of text bytes", text(1024)},
        {"255 blocks of text bytes", text(130560)},
        {"followed by NUL padding", followedBy(least, 100, 0x00)},
        {"followed by Ctrl-Z", followedBy(least, 3, 0x1A)},
        {"followed by DEL", followedBy(least, 1, 0x7F)},
        {"padded with erased flash to 255 blocks", followedBy(least, 130560 - leastSize, 0xFF)},
        {"an escape sequence of a coloured log", with(least, 100, 0x1B)},
    };
    for (const auto& [name, bytes] : refused)
        EXPECT_NE(KindOf(bytes), "firmware") << name;

    // Each value lies outside the text set: NUL to ACK, SO to SUB, FS to US, and DEL. Positions 0,
    // 1 and 128 are tried, as is kLeastTextToTell - 2, the last random byte before the fixed 'y'.
    // One such byte anywhere in the judged part must make the whole file firmware.
    for (const int binary : {0x00, 0x01, 0x06, 0x0E, 0x14, 0x1A, 0x1C, 0x1F, 0x7F}) {
        for (const size_t at : {size_t{0}, size_t{1}, size_t{128}, kLeastTextToTell - 2}) {
            EXPECT_EQ(KindOf(with(least, at, static_cast<uint8_t>(binary))), "firmware")
                << "byte " << binary << " at " << at;
            // The same control byte inside longer text followed by 20 NULs. The NUL run is
            // dropped, but the control byte before it still counts.
            EXPECT_EQ(KindOf(followedBy(with(text(1000), at, static_cast<uint8_t>(binary)), 20, 0x00)), "firmware")
                << "byte " << binary << " at " << at << ", then padding";
        }
    }
    // Case one: its final 'x' is the run, leaving kLeastTextToTell - 1 judged bytes, one too few.
    // Case two: the run is just the 0x01, so the 0x00 stays in the judged part as a binary byte.
    // Case three: the run is only 'a', so the 20 NULs are judged and count as binary.
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> written = {
        {"one text byte too few, then their last", text(kLeastTextToTell)},
        {"the least text bytes, then two other values",
         followedBy(followedBy(text(kLeastTextToTell), 1, 0x00), 1, 0x01)},
        {"text bytes, padding, then text bytes", followedBy(followedBy(least, 20, 0x00), 1, 'a')},
    };
    for (const auto& [name, bytes] : written)
        EXPECT_EQ(KindOf(bytes), "firmware") << name;
}

// Text too short to be told by its bytes alone is refused only in a shape of its own.
TEST(ImageFormat, ShortTextIsRefusedOnlyInAShapeOfItsOwn)
{
    // Each short text must give exactly its kind, both alone and followed by three NULs. The NULs
    // form a trailing run and are left out.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"a short text message", "404: Not Found"},
        {"a short text message", "Forbidden"},
        {"a short text message", "Access denied"},
        {"a short text message", "Unauthorized\r\n"},
        {"a short text message", "HTTP/1.1 503 Unavailable"},
        {"a short text message", "\"Link expired\""},
        {"a short text message", "ACCESS DENIED"},
        {"a short text message", "Copy DATA.bin beside the tool an"},
        {"a text file", "Copy DATA.bin beside the tool.\nThen start it.\n"},
        {"a text file", "Plik nie zosta\xB3 znaleziony.\r\n"},                      // ISO 8859-2
        {"a text file", "\xD4\xE0\xE9\xEB \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED\r\n"},  // Windows-1251
        {"a text file",
         "\xC6\xC4\xBC\xFE\xCE\xB4\xD5\xD2\xB5\xBD\r\n\xC7\xEB\xD6\xD8\xCA\xD4\r\n"},  // GB2312, two lines
        {"a text file", "c'\xE8 jusqu'\xE0 la fin\r\n"},                               // Windows-1252
        {"a text file", "\xE2\x9C\x94\xEF\xB8\x8F done \xF0\x9F\x94\xA7\n"},           // an emoji and its selector
        {"a text file", "    indented line\n\n  and more\n"},
        {"a text file", "   \r\n\t\r\n      \r\n"},
        {"an HTML page", "<html><body>Not found</body></html>\n"},
        {"an HTML page", "<h1>Forbidden</h1>"},
        {"an XML document", "<Error><Code>AccessDenied</Code></Error>"},
        {"an XML document", "<?xml version=\"1.0\"?><a/>"},
        {"JSON text", "{\"error\":\"not found\"}"},
        {"JSON text", "{}\n"},
        {"JSON text", "[{\"id\":1},{\"id\":2}]"},
        {"an HTML page", "<meta http-equiv=\"refresh\" content=\"0; url=https://portal.example/\">"},
        {"an HTML page", "<h1>Not Found</h1><p>No such file.</p>"},
        {"an XML document", "<Error><Code>AccessDenied</Code>"},
        {"a settings file (.ini)", "[InternetShortcut]"},
        {"a web address", "<mailto:support@example.com>"},
        {"a path to another file", "../release/DATA.bin"},
        {"a path to another file", "C:\\Firmware\\1.5\\DATA1.bin\r\n"},
        {"data written as text (hex or base64)", "0C9434000C9446000C944600"},
        {"data written as text (hex or base64)", "iVBORw0KGgoAAAANSUhEUgAAAAE="},
        {"data written as text (hex or base64)", "00000000: 4d5a 9000 0300 0000  MZ......\n"},
        {"Intel HEX text", ":100000000C9434000C9446000C9446000C9446006A"},
        {"a text file", "sha256  DATA.bin\n"},
        {"a text file", "Two spaces.  Then more. \n"},
        {"a settings file (.ini)", "[InternetShortcut]\r\nURL=https://x.example/DATA.bin\r\n"},
        {"a web address", "https://downloads.example/DATA.bin"},
        {"a web address", "HTTP://x.example/a\r\n"},
        {"Intel HEX text", ":00000001FF\n"},
        {"S-record text", "\n\nS9030000FC\r\n"},
    };
    // The padded copy checks that a trailing NUL run changes neither the refusal nor the kind
    // reported.
    for (const auto& [kind, text] : refused) {
        EXPECT_EQ(KindOf(Bytes(text)), kind) << text;
        EXPECT_EQ(KindOf(Bytes(text + std::string(3, '\0'))), kind) << text << ", padded with NUL";
    }

    // The images that come closest to each shape.
    const std::vector<std::pair<std::string, std::string>> written = {
        {"a tiny image of printable bytes", ":5"},
        {"too few hex digits before the line end", ":000000001\n"},
        {"something else on the first line", ":00000001FF junk"},
        {"S without a digit", "SX030000FC\n"},
        {"S-record too short", "S903000FC\n"},
        {"text with a control byte in it", "Copy DATA.bin beside\x01 the tool.\n"},
        {"lines of words without their last line end", "Plik nie zosta\xB3 znaleziony."},
        {"one word on one line", "Plik_nie_zosta\xB3_znaleziony.\r\n"},
        {"shorter than lines of words are told", "Plik nie \xB3\n"},
        {"tags that do not alternate", "<a<b>>"},
        {"a tag opening on a digit", "<1>text</1>"},
        {"markup with text before it", "x<a>text</a>"},
        {"a JSON array of something else", "[x, y]"},
        {"a path to no image file", "../release/DATA"},
        {"a path to a file that is no image", "../release/DATA.bin.old"},
        {"hex digits shorter than data is told", "0C9434000C94460"},
        {"base64 of the wrong length", "iVBORw0KGgoAAAANSUhEUgAAAAE"},
        {"an offset without bytes", "00000000: 4d5a\n"},
        {"Thumb code of letters", "KhFhIhAh"},
        {"letters in no case of a word", "hFiKeLLo wORld"},
        {"too short to be a message", "Gone"},
        {"more digits than letters", "Error 40400404"},
        {"a word glued to punctuation", "Not;Found"},
        {"braces without a key", "{1234}"},
        {"a JSON object over two lines", "{\"a\":\n1}"},
        {"brackets not closed before the line end", "[Sectio\r\n"},
        {"an address with a blank", "https://x.example/a b"},
        {"an address with no host", "https://"},
        {"two lines of blanks, under 16 bytes", " \r\n \r\n"},
        {"a line end alone", "\n"},
    };
    // Each string differs from a refused shape by the one detail named in its label, and must stay
    // firmware.
    for (const auto& [name, text] : written)
        EXPECT_EQ(KindOf(Bytes(text)), "firmware") << name;

    // An AVR vector table of rjmps: a letter or punctuation, then 0xC0, all text bytes.
    std::vector<uint8_t> vectors = {'E', 'E', 0xC0};
    // Counts down from 'L' to '?' (14 values). The bytes are 'E' 'E' 0xC0 then 14 pairs of a
    // character and 0xC0, 31 bytes in all. Every one of them passes the text filter in
    // RandomTextBytes, yet the table must be written.
    for (uint8_t offset = 'L'; offset >= '?'; --offset) {
        vectors.push_back(offset);
        vectors.push_back(0xC0);
    }
    EXPECT_EQ(KindOf(vectors), "firmware") << "an ATtiny85's vector table";
}

// Flipped on purpose: once written, now refused, because the whole file is text or fill.
TEST(ImageFormat, NearMissesThatFlippedToRefused)
{
    // Each entry pairs a label with its bytes. Its expected kind sits at the same index in kinds
    // below, so adding or moving an entry means changing both lists together.
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> flipped = {
        {"a HEX record followed by a zero byte: the NUL is padding",
         Raw(":100000000C9434000C9446000C9446000C9446006A\r\n\0")},
        {"64 bytes of Ctrl-Z: one value throughout", std::vector<uint8_t>(64, 0x1A)},
        {"511 bytes of 0x00: one value throughout", std::vector<uint8_t>(511, 0x00)},
        {"a version byte and fill shorter than a block",
         [] {
             // A version byte of 5 in front of 99 bytes of 0xFF, 100 bytes in all, is still judged
             // as one value throughout.
             std::vector<uint8_t> bytes(100, 0xFF);
             bytes[0] = 5;
             return bytes;
         }()},
        {"a tiny function and a format string after it: lines of words", Bytes("!pG%.3s %.3s%3d %.2d:%.2d:%.2d %d\n")},
    };
    const std::vector<std::string> kinds = {"Intel HEX text", "a blank file (one byte value throughout)",
                                            "a blank file (one byte value throughout)",
                                            "a blank file (one byte value throughout)", "a text file"};
    // Compares by index, so the two lists must be of equal length.
    for (size_t i = 0; i < flipped.size(); ++i)
        EXPECT_EQ(KindOf(flipped[i].second), kinds[i]) << flipped[i].first;
}

TEST(ImageFormat, BlankFilesAreRefusedAndPaddedProgramsWritten)
{
    // Builds 1 + fill bytes: a version byte followed by fill copies of value.
    const auto withVersion = [](uint8_t version, size_t fill, uint8_t value) {
        std::vector<uint8_t> bytes(1 + fill, value);
        bytes[0] = version;
        return bytes;
    };
    // Appends a line end to a copy of the bytes.
    const auto withLineEnd = [](std::vector<uint8_t> bytes, const std::string& end) {
        bytes.insert(bytes.end(), end.begin(), end.end());
        return bytes;
    };
    // Shapes accepted as blank: one value throughout, optionally after one leading byte and before
    // one line end (LF or CR LF). The shortest is 16 bytes, as the kept cases below show by
    // falling one short.
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> blank = {
        {"16 bytes of erased flash", std::vector<uint8_t>(16, 0xFF)},
        {"256 bytes of erased flash", std::vector<uint8_t>(256, 0xFF)},
        {"a download never filled in", std::vector<uint8_t>(130560, 0x00)},
        {"a version byte and 15 bytes of 0xFF", withVersion(5, 15, 0xFF)},
        {"64 KB of zeros and a line end", withLineEnd(std::vector<uint8_t>(65535, 0x00), "\n")},
        {"zeros and CR LF", withLineEnd(std::vector<uint8_t>(100, 0x00), "\r\n")},
        {"a version byte, fill and a line end", withLineEnd(withVersion(5, 100, 0x00), "\n")},
        {"spaces", std::vector<uint8_t>(4096, ' ')},
    };
    for (const auto& [name, bytes] : blank)
        EXPECT_EQ(KindOf(bytes), "a blank file (one byte value throughout)") << name;

    // The images that come closest: a short program padded with erased flash to the flash's size.
    std::vector<uint8_t> padded = MakeImage(300, 5);
    // The 300-byte program keeps its real bytes, followed by a long 0xFF run. Such a run at the
    // end must not make the file blank.
    padded.resize(130560, 0xFF);
    // The boundaries of the blank rule: 15 bytes is one short of the 16 refused above, and version
    // plus 14 likewise. A second differing byte at offset 1 exceeds the one leading byte allowed.
    // Two line ends exceed the single line end allowed.
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> kept = {
        {"a short program padded with 0xFF", padded},
        {"15 bytes of one value", std::vector<uint8_t>(15, 0xFF)},
        {"a version byte and 14 bytes of fill", withVersion(5, 14, 0xFF)},
        {"two bytes before the fill",
         [&] {
             std::vector<uint8_t> bytes = withVersion(5, 2048, 0xFF);
             bytes[1] = 0x12;
             return bytes;
         }()},
        {"fill and two line ends", withLineEnd(std::vector<uint8_t>(100, 0x00), "\n\n")},
    };
    for (const auto& [name, bytes] : kept)
        EXPECT_EQ(KindOf(bytes), "firmware") << name;
}

// UTF-16 and UTF-32 are told by their characters: none a control, and blanks and line ends as often
// as text has them. Without a mark, from 256 bytes; with one, from 16 bytes after it.
TEST(ImageFormat, WideTextIsToldByItsCharacters)
{
    // Mixes ASCII lines with two- and three-byte UTF-8 sequences, so the wide forms hold units
    // above 0x7F and not only zero-extended ASCII.
    const std::string readme =
        "Firmware 1.5 f\xC3\xBCr die Gr\xC3\xB6\xC3\x9F"
        "e M.\nCopy DATA.bin beside the tool, "
        "switch the unit on and start the tool.\nDo not pull the cable while it runs.\n"
        "\xE6\x9B\xB4\xE6\x96\xB0\xE4\xB8\xAD\xE3\x81\xAF\xE9\x9B\xBB\xE6\xBA\x90\xE3\x82\x92"
        "\xE5\x88\x87\xE3\x82\x89\xE3\x81\xAA\xE3\x81\x84\xE3\x81\xA7\xE3\x81\x8F\xE3\x81\xA0"
        "\xE3\x81\x95\xE3\x81\x84\xE3\x80\x82\n";
    const std::string readmeTwice = readme + readme;  // without a mark, wide text is told from 512 bytes
    // Covers all eight combinations of width, byte order and mark.
    for (const size_t unit : {size_t{2}, size_t{4}}) {
        for (const bool bigEndian : {false, true}) {
            for (const bool marked : {false, true}) {
                // Unmarked text needs the doubled readme to reach the length at which wide text is
                // told without a mark.
                const std::string& text = marked ? readme : readmeTwice;
                const std::string name =
                    "UTF-" + std::to_string(8 * unit) + (bigEndian ? " BE" : " LE") + (marked ? " with its mark" : "");
                EXPECT_EQ(KindOf(Wide(text, unit, bigEndian, marked)), "a text file") << name;
                std::vector<uint8_t> cut = Wide(text, unit, bigEndian, marked);
                // Removes unit / 2 + 1 bytes. For UTF-16 that is 2 bytes, one whole unit. For
                // UTF-32 it is 3 bytes, leaving one byte of the last unit.
                cut.resize(cut.size() - unit / 2 - 1);
                EXPECT_EQ(KindOf(cut), "a text file") << name << ", cut short";
                std::vector<uint8_t> padded = Wide(text, unit, bigEndian, marked);
                // 64 NULs form a trailing run of one value, which is left out, so the kind is
                // unchanged.
                padded.resize(padded.size() + 64, 0x00);
                EXPECT_EQ(KindOf(padded), "a text file") << name << ", padded with NUL";
            }
        }
    }
    // "Not Found\r\n" is 11 characters, giving 22 bytes after the 2-byte mark, past the 16 needed
    // after a mark.
    EXPECT_EQ(KindOf(Wide("Not Found\r\n", 2, false)), "a text file") << "marked, 16 bytes after the mark";
    // The same 22 bytes without the mark fall below the unmarked threshold, so they stay firmware.
    EXPECT_EQ(KindOf(Wide("Not Found\r\n", 2, false, false)), "firmware") << "unmarked, shorter than 512 bytes";
    EXPECT_EQ(KindOf(Wide(readme, 2, false, false)), "firmware") << "unmarked, shorter than 512 bytes";
    // Only 5 bytes follow the mark, under the 16 a marked text needs.
    EXPECT_EQ(KindOf(Bytes("\xFF\xFE" + std::string("A\0B\0C", 5))), "firmware") << "marked, too short";

    // The images that come closest: tables of 16-bit values small enough that every other byte is
    // zero, even of values that are letters, digits and blanks; code that reads as characters.
    const auto table = [](auto value) {
        std::vector<uint8_t> bytes;
        for (unsigned i = 0; i < 300; ++i) {
            const auto v = static_cast<uint16_t>(value(i));
            bytes.push_back(static_cast<uint8_t>(v & 0xFF));
            bytes.push_back(static_cast<uint8_t>(v >> 8));
        }
        return bytes;
    };
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> kept = {
        {"a ramp of small values", table([](unsigned i) { return 3 * i; })},
        {"a table of letters with a blank in every 100",
         table([](unsigned i) { return i % 100 == 99 ? ' ' : 'A' + i % 26; })},
        {"a table of ideographs with a control in it",
         table([](unsigned i) { return i == 150 ? 0x0001 : 0x4E00 + i; })},
        {"a table of values with a lone surrogate", table([](unsigned i) { return i == 7 ? 0xD800 : 0x4E00 + i; })},
        {"a mark and a ramp",
         [&] {
             std::vector<uint8_t> bytes = table([](unsigned i) { return 0x4E00 + i; });
             bytes[0] = 0xFF;
             bytes[1] = 0xFE;
             return bytes;
         }()},
        // Thumb code after a version byte that is a line end: it reads as a line end and ideographs.
        {"Cortex-M code from the corpus", Raw("\n\x00\xb5\x87\xb0\x02\xab\x83\xe8\x03\x00\x05I\x00\x91\x93\xe8"
                                              "\x03\x00\x05\xab\xff\xf7\xbe\xf8\x05\x98\x07\xb0]\xf8\x04\xfb< \x00")},
    };
    for (const auto& [name, bytes] : kept)
        EXPECT_EQ(KindOf(bytes), "firmware") << name;
}

#ifndef _WIN32
// Texts a technician may save under the image's name, made by iconv from a readme, an error message
// and a release note in some 25 languages, in every encoding that holds them
// (scripts/not-firmware-corpus.sh made tests/not_firmware/text/).
TEST(ImageFormat, TextOfEveryLanguageIsRefusedInEveryEncoding)
{
    // Counts files and distinct parent folder names, which act as the encoding names.
    size_t files = 0;
    std::set<std::string> encodings;
    // Walks the whole corpus tree and skips directories and any other non-regular entries.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(VORNIC_NOT_FIRMWARE "/text")) {
        if (!entry.is_regular_file())
            continue;
        std::string bytes;
        // ASSERT ends the test at the first file that cannot be read.
        ASSERT_TRUE(ReadWholeFile(entry.path().string(), &bytes));
        EXPECT_EQ(KindOf(Bytes(bytes)), "a text file") << entry.path();
        // The encoding is taken from the folder holding the file, so the corpus is expected to
        // have one folder per encoding. The counts below catch a corpus that lost files or
        // folders.
        encodings.insert(entry.path().parent_path().filename().string());
        ++files;
    }
    EXPECT_EQ(encodings.size(), 45u);
    EXPECT_GE(files, 750u);
}

// One file of every kind the rule has refused, and of the near-text files that once reached a
// board (tests/not_firmware/kinds/kinds.tsv), each refused as the kind it is.
TEST(ImageFormat, EveryKindEverRefusedIsRefused)
{
    std::string table;
    ASSERT_TRUE(ReadWholeFile(VORNIC_NOT_FIRMWARE "/kinds/kinds.tsv", &table));
    std::istringstream lines(table);
    std::string line;
    // Skips the header line of the table before reading rows.
    std::getline(lines, line);  // the header
    size_t files = 0;
    while (std::getline(lines, line)) {
        // Splits at the first tab: the file name comes before it and the expected kind after it.
        // If a line has no tab, find returns npos, npos + 1 wraps to 0, and both parts become the
        // whole line.
        const std::string file = line.substr(0, line.find('\t')), kind = line.substr(line.find('\t') + 1);
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(VORNIC_NOT_FIRMWARE "/kinds/" + file, &bytes)) << file;
        EXPECT_EQ(KindOf(Bytes(bytes)), kind) << file;
        ++files;
    }
    // Guards against a table that was cut short.
    EXPECT_GE(files, 30u);
}

// Files made here by the programs that make them: Debian's archivers and compressors, the MinGW
// compiler, iconv, and code cut raw out of this machine's own programs (which must be written).
TEST(ImageFormat, FilesMadeByTheirToolsAreJudgedAsTheyAre)
{
    // Every command runs inside this folder, and the files are read back from it.
    ScratchFolder folder;
    // The 3000-byte program is the input each archiver and compressor packs.
    folder.Write("payload.bin", MakeImage(3000));
    // Long enough to be told as wide text without a mark too (512 bytes).
    const std::string text = kTexts[2].second + kTexts[6].second + kTexts[4].second + kTexts[5].second;
    folder.Write("page.txt", Bytes(text));
    // Compiled by both compilers below into a Linux and a Windows program.
    folder.Write("hello.c", Bytes("int main(void) { return 0; }\n"));
    folder.Write("readme.txt", Bytes("Firmware 1.5 f\xC3\xBCr die Gr\xC3\xB6\xC3\x9F"
                                     "e M, bitte DATA.bin neben das "
                                     "Programm kopieren.\r\n\xC3\x84nderungen: schneller Start.\r\n"));
    // Each row gives the package named in the failure message, the shell command, the file it
    // makes and the expected kind.
    const struct {
        const char* package;
        const char* command;
        const char* file;
        const char* kind;
    } made[] = {
        {"gzip", "gzip -kn payload.bin", "payload.bin.gz", "a gzip archive"},
        {"bzip2", "bzip2 -k payload.bin", "payload.bin.bz2", "a bzip2 archive"},
        {"xz-utils", "xz -k payload.bin", "payload.bin.xz", "an xz archive"},
        {"zstd", "zstd -q payload.bin", "payload.bin.zst", "a zstd archive"},
        {"7zip", "7zz a -bso0 -bsp0 payload.7z payload.bin", "payload.7z", "a 7z archive"},
        {"tar", "tar -cf payload.tar payload.bin", "payload.tar", "a tar archive"},
        {"tar", "tar --format=posix -cf posix.tar payload.bin", "posix.tar", "a tar archive"},
        {"gcab", "gcab -c payload.cab payload.bin", "payload.cab", "a cabinet (.cab) archive"},
        {"zip", "zip -q payload.zip payload.bin", "payload.zip", "a zip archive"},
        {"g++-mingw-w64-x86-64-posix", "x86_64-w64-mingw32-gcc-posix -o hello.exe hello.c", "hello.exe",
         "a Windows program (.exe or .dll)"},
        {"gcc", "cc -o hello hello.c", "hello", "a Linux program (ELF)"},
        {"libc-bin", "iconv -f UTF-8 -t UTF-16 page.txt > utf16.txt", "utf16.txt", "an HTML page"},
        {"libc-bin", "(printf '\\376\\377'; iconv -f UTF-8 -t UTF-16BE page.txt) > utf16be.txt", "utf16be.txt",
         "an HTML page"},
        {"sed", "(printf '\\357\\273\\277'; sed 's/$/\\r/' page.txt; printf '\\032') > utf8.txt", "utf8.txt",
         "an HTML page"},
        {"libc-bin", "iconv -f UTF-8 -t UTF-16LE page.txt > utf16le.txt", "utf16le.txt", "an HTML page"},
        {"libc-bin", "iconv -f UTF-8 -t UTF-16BE page.txt > utf16be-unmarked.txt", "utf16be-unmarked.txt",
         "an HTML page"},
        {"libc-bin", "iconv -f UTF-8 -t WINDOWS-1252 readme.txt > readme-1252.txt", "readme-1252.txt", "a text file"},
        {"libc-bin", "iconv -f UTF-8 -t ISO-8859-15//TRANSLIT readme.txt > readme-8859.txt", "readme-8859.txt",
         "a text file"},
        // Machine code as it would be flashed: the raw bytes of a program's code, no header.
        {"binutils", "objcopy -O binary --only-section=.text hello code.bin", "code.bin", "firmware"},
        {"binutils", "x86_64-w64-mingw32-objcopy -O binary --only-section=.text hello.exe wincode.bin", "wincode.bin",
         "firmware"},
    };
    for (const auto& m : made) {
        SCOPED_TRACE(m.command);
        // Runs the command in the folder with its error output merged. A nonzero exit fails this
        // row, and the ASSERT also ends the rows that follow.
        ASSERT_EQ(std::system((std::string("cd '") + folder.Path() + "' && " + m.command + " 2>&1").c_str()), 0)
            << "the test needs Debian's " << m.package << " (scripts/test.sh installs it)";
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(folder.Path() + "/" + m.file, &bytes));
        // SCOPED_TRACE attaches the command to this comparison, so a failure shows which tool's
        // file was misjudged.
        EXPECT_EQ(KindOf(Bytes(bytes)), m.kind);
    }
}

// Programs for the microcontrollers such boards carry, linked as flash images (tests/firmware_sample):
// every version byte in front of every swept size, from the start and from each function.
TEST(ImageFormat, RealMicrocontrollerProgramsAreNeverRefused)
{
    // The corpus must hold exactly four programs.
    const std::vector<CorpusProgram> programs = ReadCorpus(VORNIC_FIRMWARE_SAMPLE);
    ASSERT_EQ(programs.size(), 4u) << VORNIC_FIRMWARE_SAMPLE;
    SweepTally tally;
    for (const CorpusProgram& program : programs) {
        // Each program needs its function starts, since SweepProgram judges images from each one.
        // The tally collects image count, refusals and the first refusal messages.
        ASSERT_FALSE(program.functionStarts.empty()) << program.name;
        SweepProgram(program, SweepDepth::kSample, tally);
    }
    // Joins the first refusals, one per line, into the failure message.
    std::string refusals;
    for (const std::string& refusal : tally.firstRefusals)
        refusals += "\n" + refusal;
    EXPECT_EQ(tally.refused, 0u) << "of " << tally.images << " images:" << refusals;
}

// A short magic can meet a program's first bytes, the version byte and the code after it: each
// signature of three bytes or less, or of four that hold a zero (code is full of zeros), is taken
// only with the structure its format promises. (Four bytes without a zero meet an image's start
// once in 2^32 images.) The images that come closest: real programs (tests/firmware_sample), from
// their start and from each of their functions, with the magic written over their first bytes, at
// several sizes.
TEST(ImageFormat, ProgramsBehindAShortMagicAreWritten)
{
    const std::vector<CorpusProgram> programs = ReadCorpus(VORNIC_FIRMWARE_SAMPLE);
    ASSERT_FALSE(programs.empty());
    size_t tried = 0;
    std::string refusals;
    // Only magics of three bytes or less, or of exactly four holding a zero byte, are tried.
    // Longer ones and zero-free four-byte ones are skipped.
    for (const FileSignature& signature : NotFirmwareSignatures()) {
        const bool holdsAZero = signature.magic.find('\0') != std::string_view::npos;
        if (signature.magic.size() > 4 || (signature.magic.size() == 4 && !holdsAZero))
            continue;
        // Each short magic must carry a structure check.
        EXPECT_NE(signature.structureHolds, nullptr) << signature.kind << ": a short magic needs its structure";
        for (const CorpusProgram& program : programs) {
            // Adds the program's start to its function starts, so the magic is tried over both.
            std::vector<size_t> starts = program.functionStarts;
            starts.push_back(0);
            for (const size_t start : starts) {
                // The image runs from start to the end of the program.
                std::vector<uint8_t> image(program.bytes.begin() + static_cast<long>(start), program.bytes.end());
                // Skips starts where the magic would run past the image.
                if (image.size() < signature.offset + signature.magic.size())
                    continue;
                std::copy(signature.magic.begin(), signature.magic.end(),
                          image.begin() + static_cast<long>(signature.offset));
                // The same image is judged at its first 16, 64 and 512 bytes and at its whole
                // length. Sizes larger than the image are skipped.
                for (const size_t size : {size_t{16}, size_t{64}, size_t{512}, image.size()}) {
                    if (size > image.size())
                        continue;
                    ++tried;
                    // The message is capped at about 2000 characters, but every refusal still
                    // makes refusals non-empty and fails the test.
                    if (NotFirmwareKind(image.data(), size) != nullptr && refusals.size() < 2000)
                        refusals += "\n" + std::string(signature.kind) + " over " + program.name + " at " +
                                    std::to_string(start) + ", " + std::to_string(size) + " bytes";
                }
            }
        }
    }
    EXPECT_EQ(refusals, "") << "of " << tried << " images";
    // Requires over 5000 images tried, so a corpus too small to mean anything fails.
    EXPECT_GT(tried, 5000u);
}

// Windows of real machine code, of every image size, from the start of this machine's own programs'
// code: none may be taken for anything but firmware.
TEST(ImageFormat, RawMachineCodeIsNeverRefused)
{
    ScratchFolder folder;
    // Copies the .text section of the running test program, found through /proc/<pid>/exe, as raw
    // bytes.
    ASSERT_EQ(std::system(("objcopy -O binary --only-section=.text /proc/" + std::to_string(getpid()) + "/exe '" +
                           folder.Path() + "/code.bin'")
                              .c_str()),
              0);
    std::string code;
    ASSERT_TRUE(ReadWholeFile(folder.Path() + "/code.bin", &code));
    // The code must exceed 130560 bytes, so at least one window of the largest size fits.
    ASSERT_GT(code.size(), 130560u);
    int refused = 0, tried = 0;
    // Starts step by 4099, an odd number, so window starts fall at every alignment modulo 4: 0, 3,
    // 2, 1 and so on. The loop bound leaves room for the largest size, so every smaller size fits
    // too.
    for (size_t at = 0; at + 130560 <= code.size(); at += 4099) {
        for (const size_t size : std::initializer_list<size_t>{1, 16, 32, 100, 512, 4096, 130560}) {
            const std::vector<uint8_t> image(code.begin() + static_cast<long>(at),
                                             code.begin() + static_cast<long>(at + size));
            refused += NotFirmwareKind(image.data(), image.size()) != nullptr;
            ++tried;
        }
    }
    // Reports the total refused out of all windows tried, rather than stopping at the first.
    EXPECT_EQ(refused, 0) << "of " << tried << " windows of machine code";
}
#endif

}  // namespace
