// What is refused as certainly no firmware image, and what must always be written: text in every
// encoding a PC saves, files made by the tools that make them, and the near misses of each rule.
#include "tests/firmware_sweep.h"
#include "tests/test_support.h"
#include "update/image_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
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
    return std::vector<uint8_t>(literal, literal + N - 1);
}

std::string KindOf(const std::vector<uint8_t>& bytes)
{
    const char* kind = NotFirmwareKind(bytes.data(), bytes.size());
    return kind == nullptr ? "firmware" : kind;
}

std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(rng());
    return bytes;
}

// UTF-8 to UTF-16 with a byte-order mark, in either byte order.
std::vector<uint8_t> Utf16(const std::string& utf8, bool bigEndian)
{
    std::vector<uint8_t> out = bigEndian ? std::vector<uint8_t>{0xFE, 0xFF} : std::vector<uint8_t>{0xFF, 0xFE};
    const auto put = [&](uint32_t unit) {
        out.push_back(static_cast<uint8_t>(bigEndian ? unit >> 8 : unit & 0xFF));
        out.push_back(static_cast<uint8_t>(bigEndian ? unit & 0xFF : unit >> 8));
    };
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<uint8_t>(utf8[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        uint32_t c = length == 1 ? lead : lead & (0xFFu >> (length + 1));
        for (size_t k = 1; k < length; ++k)
            c = c << 6 | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
        if (c >= 0x10000) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
        i += length;
    }
    return out;
}

std::string WithLineEnds(const std::string& text, const std::string& end)
{
    std::string out;
    for (char c : text)
        out += c == '\n' ? end : std::string(1, c);
    return out;
}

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
    const std::vector<std::pair<std::string, std::function<std::vector<uint8_t>(const std::string&)>>> encodings = {
        {"UTF-8, LF", [](const std::string& t) { return Bytes(t); }},
        {"UTF-8, CR LF", [](const std::string& t) { return Bytes(WithLineEnds(t, "\r\n")); }},
        {"UTF-8, CR", [](const std::string& t) { return Bytes(WithLineEnds(t, "\r")); }},
        {"UTF-8 with a byte-order mark", [](const std::string& t) { return Bytes("\xEF\xBB\xBF" + t); }},
        {"leading blank lines", [](const std::string& t) { return Bytes("\r\n\r\n  \t\n" + t); }},
        {"trailing Ctrl-Z", [](const std::string& t) { return Bytes(WithLineEnds(t, "\r\n") + "\x1A\x1A"); }},
        {"UTF-16 LE", [](const std::string& t) { return Utf16(WithLineEnds(t, "\r\n"), false); }},
        {"UTF-16 BE", [](const std::string& t) { return Utf16(t, true); }},
    };
    for (const auto& [kind, text] : kTexts) {
        for (const auto& [encoding, encode] : encodings)
            EXPECT_EQ(KindOf(encode(text)), kind) << encoding << ": " << text;
    }
}

// Each signature told at its offset, made as small as its structure allows.
TEST(ImageFormat, SignedFilesAreRefusedByTheirSignatureAndStructure)
{
    std::vector<uint8_t> pe(0x100, 0);
    pe[0] = 'M';
    pe[1] = 'Z';
    pe[0x3C] = 0x80;
    pe[0x80] = 'P';
    pe[0x81] = 'E';
    std::vector<uint8_t> tar(1024, 0);
    const std::string name = "DATA.bin";
    std::copy(name.begin(), name.end(), tar.begin());
    const std::string magic = "ustar  ";
    std::copy(magic.begin(), magic.end(), tar.begin() + 257);
    unsigned sum = 8 * ' ';
    for (uint8_t b : tar)
        sum += b;
    char checksum[8];
    std::snprintf(checksum, sizeof checksum, "%06o", sum);
    std::copy(checksum, checksum + 7, tar.begin() + 148);
    std::vector<uint8_t> cab = Bytes(std::string("MSCF", 4) + std::string(20, '\0') + "\x03\x01");

    const std::vector<std::pair<std::string, std::vector<uint8_t>>> cases = {
        {"a zip archive", Raw("PK\x03\x04\x14\x00")},
        {"a zip archive", Raw("PK\x05\x06\x00\x00")},
        {"a gzip archive", Raw("\x1F\x8B\x08\x00")},
        {"a bzip2 archive", Bytes("BZh91AY&SY")},
        {"an xz archive", Raw("\xFD"
                              "7zXZ\0\0\x04")},
        {"a zstd archive", Raw("\x28\xB5\x2F\xFD\x24\x00")},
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
        {"a JPEG picture", Raw("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01")},
        {"a JPEG picture", Raw("\xFF\xD8\xFF\xE1\x12\x34"
                               "Exif\x00\x00")},
        {"a GIF picture", Raw("GIF89a\x01\x00\x01\x00\x80")},
    };
    for (const auto& [kind, bytes] : cases)
        EXPECT_EQ(KindOf(bytes), kind);
}

// A signature cut short and followed by other bytes, or whole but with the structure it promises
// missing, may still be firmware.
TEST(ImageFormat, NearMissesOfEverySignatureAreWritten)
{
    std::mt19937 rng(2026);
    const std::vector<FileSignature>& signatures = NotFirmwareSignatures();
    // The next byte after `prefix` at `offset` that no signature continues with.
    const auto notContinuing = [&](size_t offset, std::string_view prefix) {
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
    for (const FileSignature& signature : signatures) {
        for (size_t length = 1; length < signature.magic.size(); ++length) {
            std::vector<uint8_t> bytes = RandomBytes(rng, 1024);
            std::copy(signature.magic.begin(), signature.magic.begin() + static_cast<long>(length),
                      bytes.begin() + static_cast<long>(signature.offset));
            bytes[signature.offset + length] = notContinuing(signature.offset, signature.magic.substr(0, length));
            EXPECT_EQ(KindOf(bytes), "firmware") << signature.kind << ", " << length << " bytes of its signature";
        }
    }

    // Whole signatures without the structure they promise.
    std::vector<uint8_t> mz = RandomBytes(rng, 1024);
    mz[0] = 'M';
    mz[1] = 'Z';
    mz[0x3C] = 0x00;
    mz[0x3D] = 0x01;  // a PE header at 0x100 that is not there
    mz[0x100] = 'N';
    std::vector<uint8_t> mzPointingPastTheEnd(0x40, 0x00);
    mzPointingPastTheEnd[0] = 'M';
    mzPointingPastTheEnd[1] = 'Z';
    mzPointingPastTheEnd[0x3C] = 0x3E;
    std::vector<uint8_t> tarWithABadChecksum(1024, 0x00);
    const std::string ustar = "ustar  ";
    std::copy(ustar.begin(), ustar.end(), tarWithABadChecksum.begin() + 257);
    std::copy_n("0012345", 7, tarWithABadChecksum.begin() + 148);
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> broken = {
        {"a Windows program without its PE header", mz},
        {"a DOS header pointing past the end", mzPointingPastTheEnd},
        {"a tar header whose checksum does not hold", tarWithABadChecksum},
        {"ELF magic alone", Raw("\x7F"
                                "ELF")},
        {"ELF of class 3", Raw("\x7F"
                               "ELF\x03\x01\x01\x00")},
        {"gzip of method 7", Raw("\x1F\x8B\x07\x00")},
        {"gzip with a reserved flag", Raw("\x1F\x8B\x08\x80")},
        {"bzip2 without its block magic", Bytes("BZh91AY&SX")},
        {"zstd with its reserved bit", Raw("\x28\xB5\x2F\xFD\x08\x00")},
        {"RAR of version 2", Raw("Rar!\x1A\x07\x02\x00")},
        {"a cabinet of version 1.4", Bytes(std::string("MSCF", 4) + std::string(20, '\0') + "\x04\x01")},
        {"%PDF- without a version", Raw("%PDF-x\xE2\x00")},
        {"a JPEG start without JFIF or Exif", Raw("\xFF\xD8\xFF\xE0\x00\x10JFXX\x00\x01")},
        {"GIF8 of no version", Raw("GIF88a\x01\x00")},
    };
    for (const auto& [name, bytes] : broken)
        EXPECT_EQ(KindOf(bytes), "firmware") << name;
}

TEST(ImageFormat, RawImagesAreNeverRefused)
{
    std::mt19937 rng(7);
    int refused = 0;
    for (int draw = 0; draw < 3000; ++draw) {
        const std::vector<uint8_t> image = RandomBytes(rng, 1 + rng() % 4096);
        refused += NotFirmwareKind(image.data(), image.size()) != nullptr;
    }
    EXPECT_EQ(refused, 0) << "of 3000 random images";
    for (const size_t size : std::initializer_list<size_t>{1, 2, 10, 11, 31, 32, 33, 512, 513, 130560})
        EXPECT_EQ(KindOf(MakeImage(size, static_cast<uint8_t>(size))), "firmware") << size;

    // Text bytes shorter than it takes to tell, and text shapes broken by one binary byte.
    const std::string sentence = "Copy DATA.bin beside the tool and";
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> kept = {
        {"a tiny image of printable bytes", Bytes(":5")},
        {"a colon version byte and hex digits without a line end", Bytes(":0123456789ABCDEF")},
        {"too few hex digits before the line end", Bytes(":000000001\n")},
        {"something else on the first line", Bytes(":00000001FF junk\n")},
        {"S without a digit", Bytes("SX030000FC\n")},
        {"S-record too short", Bytes("S903000FC\n")},
        {"a HEX record followed by a zero byte", Raw(":100000000C9434000C9446000C9446000C9446006A\r\n\0")},
        {"text with a control byte in it", Bytes(sentence + "\x01" + sentence)},
        {"UTF-16 with an odd byte", Bytes("\xFF\xFE" + std::string("A\0B\0C", 5))},
        {"UTF-16 with a lone surrogate", Utf16(sentence + "\xED\xA0\x80" + "A", false)},
        {"only Ctrl-Z", std::vector<uint8_t>(64, 0x1A)},
        {"a tiny function and the format string after it", Bytes("!pG%.3s %.3s%3d %.2d:%.2d:%.2d %d\n")},
    };
    for (const auto& [name, bytes] : kept)
        EXPECT_EQ(KindOf(bytes), "firmware") << name;
    EXPECT_EQ(KindOf(Bytes(sentence.substr(0, 32))), "a text file") << "32 text bytes are enough to tell";
    // These were written once, and are refused on purpose now: 31 bytes of a sentence are a message
    // of words, and two sentences joined by bytes that are no UTF-8 read as Windows-1252 words
    // ("andÀ¯Copy", "andÂ…Copy").
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> flipped = {
        {"a short text message", Bytes(sentence.substr(0, 31))},
        {"a short text message", Bytes("\xEF\xBB\xBF" + sentence.substr(0, 31) + "\x1A")},
        {"a text file", Bytes(sentence + "\xC0\xAF" + sentence)},
        {"a text file", Bytes(sentence + "\xC2\x85" + sentence)},
    };
    for (const auto& [kind, bytes] : flipped)
        EXPECT_EQ(KindOf(bytes), kind) << std::string(bytes.begin(), bytes.end());
    EXPECT_EQ(KindOf(Bytes(":00000001FF\n")), "Intel HEX text") << "a record is strict enough at any length";
    EXPECT_EQ(KindOf(Bytes("\n\nS9030000FC\r\n")), "S-record text");

    // A byte-order mark, or a record's first character, in front of binary.
    for (const std::string& lead : {std::string("\xEF\xBB\xBF"), std::string("\xFF\xFE"), std::string("\xFE\xFF"),
                                    std::string(":"), std::string(":10"), std::string("S1")}) {
        for (int draw = 0; draw < 100; ++draw) {
            std::vector<uint8_t> bytes = Bytes(lead);
            const std::vector<uint8_t> rest =
                draw % 2 == 0 ? RandomBytes(rng, 32 + rng() % 1024) : MakeImage(32 + rng() % 1024, 0x20);
            bytes.insert(bytes.end(), rest.begin(), rest.end());
            EXPECT_EQ(KindOf(bytes), "firmware") << "\"" << lead << "\" and binary, draw " << draw;
        }
    }
}

// UTF-8 text to Windows-1252, for the characters this file's texts hold.
std::vector<uint8_t> Windows1252(const std::string& utf8)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<uint8_t>(utf8[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
        uint32_t c = length == 1 ? lead : lead & (0xFFu >> (length + 1));
        for (size_t k = 1; k < length; ++k)
            c = c << 6 | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
        const std::pair<uint32_t, uint8_t> beyondLatin1[] = {{0x2013, 0x96}, {0x201C, 0x93}, {0x201D, 0x94},
                                                             {0x201E, 0x84}, {0x20AC, 0x80}, {0x2026, 0x85},
                                                             {0x2019, 0x92}};
        for (const auto& [from, to] : beyondLatin1)
            c = c == from ? to : c;
        out.push_back(static_cast<uint8_t>(c));
        i += length;
    }
    return out;
}

const std::string kGermanReadme =
    "Firmware 1.5 für die Größe M – bitte DATA.bin neben das Programm kopieren.\r\n"
    "Änderungen: „schneller“ Start, 20 °C bis 45 °C, Preis 5 €.\r\n";

TEST(ImageFormat, TextInAnEightBitCodePageIsRefused)
{
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> refused = {
        {"a text file", Windows1252(kGermanReadme)},
        {"a text file", Windows1252("Mise à jour : copiez « DATA.bin » à côté de l’outil… puis redémarrez.\n")},
        {"a text file", Windows1252("¿Dónde está el archivo? Cópielo junto al programa, por favor.")},
        {"an HTML page", Windows1252("<html><body><p>Größe – nicht gefunden</p></body></html>\r\n")},
        {"a text file", Bytes(WithLineEnds("Plik nie zosta\xB3 znaleziony, spr\xF3"
                                           "buj ponownie.\n",
                                           "\r\n"))},
    };
    for (const auto& [kind, bytes] : refused)
        EXPECT_EQ(KindOf(bytes), kind) << std::string(bytes.begin(), bytes.end());

    // Windows-1252 prints almost every byte, so only the shape of words can tell its text: the
    // image that comes closest is an AVR vector table of rjmps, whose high bytes (0xC0, "À") stand
    // between punctuation.
    std::vector<uint8_t> vectors = {'A'};
    for (const int offset : {0x2C, 0x3B, 0x3A, 0x39, 0x20, 0x37, 0x36, 0x2E, 0x34, 0x33,
                             0x32, 0x3F, 0x30, 0x2F, 0x2E, 0x2D, 0x2C, 0x2B, 0x2A, 0x29}) {
        vectors.push_back(static_cast<uint8_t>(offset));
        vectors.push_back(0xC0);
    }
    // Every rjmp to one handler: 0xC0 after offsets that are letters ("EÀLÀKÀ...?À"), with no blank.
    std::vector<uint8_t> attiny85Vectors = {'E', 'E', 0xC0};
    for (uint8_t offset = 'L'; offset >= '?'; --offset) {
        attiny85Vectors.push_back(offset);
        attiny85Vectors.push_back(0xC0);
    }
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> kept = {
        {"an AVR vector table of rjmps", vectors},
        {"an accented letter between punctuation", Windows1252(kGermanReadme.substr(0, 30) + ";é;" + kGermanReadme)},
        {"code-page bytes without a blank", Windows1252("Größe,Änderungen:schneller;Start,bitte;kopieren.")},
        {"more symbols than letters", Windows1252("°°° ±± §§ ¶¶ ©© ®® 12 34 56 78 ¼ ½ ¾ µ ¡¡ ¿¿ -- ++ ## ** ;; ::")},
        {"more characters above 0x7F than a European text has",
         Windows1252("aÀbÀcÀdÀ eÀfÀgÀhÀ iÀjÀkÀlÀ mÀnÀoÀpÀ qÀrÀsÀtÀ")},
        {"an ATtiny85's vector table (tests/firmware_sample)", attiny85Vectors},
        {"a byte Windows-1252 leaves unassigned",
         [] {
             std::vector<uint8_t> bytes = Windows1252(kGermanReadme);
             bytes.insert(bytes.begin() + 20, 0x81);
             return bytes;
         }()},
    };
    for (const auto& [name, bytes] : kept)
        EXPECT_EQ(KindOf(bytes), "firmware") << name;
}

TEST(ImageFormat, ShortMessagesOfWordsAreRefused)
{
    for (const std::string message :
         {"404: Not Found", "Forbidden", "Access denied", "Not Found\n", "404 page not found\n", "Unauthorized\r\n",
          "Bad Gateway", "HTTP/1.1 503 Unavailable", "File not found.", "\"Link expired\"", "ACCESS DENIED"})
        EXPECT_EQ(KindOf(Bytes(message)), "a short text message") << message;

    // The image that comes closest: a few bytes of Thumb code, whose loads and stores are letters
    // ("hF" is a load and a move); a message's words are in one case.
    const std::vector<std::pair<std::string, std::string>> kept = {
        {"Thumb code of letters", "KhFhIhAh"},          {"letters in no case of a word", "hFiKeLLo wORld"},
        {"too short to be a message", "Gone"},          {"no word of four letters", "ab cd ef gh ij"},
        {"more digits than letters", "Error 40400404"}, {"two lines", "Not Found\nForbidden"},
        {"two spaces between words", "Not  Found"},     {"a control byte", "Not Found\x01"},
        {"a word glued to punctuation", "Not;Found"},
    };
    for (const auto& [name, bytes] : kept)
        EXPECT_EQ(KindOf(Bytes(bytes)), "firmware") << name;
}

TEST(ImageFormat, BlankFillsAreRefusedAndPaddedProgramsWritten)
{
    const auto withVersion = [](uint8_t version, size_t fill, uint8_t value) {
        std::vector<uint8_t> bytes(1 + fill, value);
        bytes[0] = version;
        return bytes;
    };
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> blank = {
        {"erased flash, one block", std::vector<uint8_t>(512, 0xFF)},
        {"a download never filled in", std::vector<uint8_t>(130560, 0x00)},
        {"a version byte and a block of 0xFF", withVersion(5, 512, 0xFF)},
        {"spaces", std::vector<uint8_t>(4096, ' ')},
    };
    for (const auto& [name, bytes] : blank)
        EXPECT_EQ(KindOf(bytes), "a blank file (one byte value throughout)") << name;

    // The image that comes closest: a short program padded with erased flash to the flash's size.
    std::vector<uint8_t> padded = MakeImage(300, 5);
    padded.resize(130560, 0xFF);
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> kept = {
        {"a short program padded with 0xFF", padded},
        {"a version byte and fill shorter than a block", withVersion(5, 511, 0xFF)},
        {"fill shorter than a block", std::vector<uint8_t>(511, 0x00)},
        {"two bytes before the fill",
         [&] {
             std::vector<uint8_t> bytes = withVersion(5, 2048, 0xFF);
             bytes[1] = 0x12;
             return bytes;
         }()},
    };
    for (const auto& [name, bytes] : kept)
        EXPECT_EQ(KindOf(bytes), "firmware") << name;
}

TEST(ImageFormat, Utf16WithoutItsMarkIsRefusedWhenItReadsAsText)
{
    const auto unmarked = [](const std::string& utf8, bool bigEndian) {
        std::vector<uint8_t> bytes = Utf16(WithLineEnds(utf8, "\r\n"), bigEndian);
        bytes.erase(bytes.begin(), bytes.begin() + 2);
        return bytes;
    };
    for (const auto& [kind, text] : kTexts) {
        EXPECT_EQ(KindOf(unmarked(text, false)), kind) << "UTF-16 LE: " << text;
        EXPECT_EQ(KindOf(unmarked(text, true)), kind) << "UTF-16 BE: " << text;
    }

    // The image that comes closest: a table of 16-bit values small enough that every other byte is
    // zero, even of values that are letters, digits and blanks. Text has line ends and words.
    const auto table = [](auto value) {
        std::vector<uint8_t> bytes;
        for (unsigned i = 0; i < 64; ++i) {
            const auto v = static_cast<uint16_t>(value(i));
            bytes.push_back(static_cast<uint8_t>(v & 0xFF));
            bytes.push_back(static_cast<uint8_t>(v >> 8));
        }
        return bytes;
    };
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> kept = {
        {"a ramp of small values", table([](unsigned i) { return 3 * i; })},
        {"a table of letters and blanks", table([](unsigned i) { return i % 9 == 8 ? ' ' : 'A' + i % 26; })},
        {"a table of digits, blanks and line ends", table([](unsigned i) {
             return i % 10 == 9 ? '\n' : i % 5 == 4 ? ' ' : '0' + i % 10;
         })},
        {"a table of values beyond everyday scripts", table([](unsigned i) { return 0xE000 + i; })},
        // Thumb code after a version byte that is a line end: it reads as a line end and ideographs.
        {"Cortex-M code from the corpus", Raw("\n\x00\xb5\x87\xb0\x02\xab\x83\xe8\x03\x00\x05I\x00\x91\x93\xe8"
                                              "\x03\x00\x05\xab\xff\xf7\xbe\xf8\x05\x98\x07\xb0]\xf8\x04\xfb< \x00")},
    };
    for (const auto& [name, bytes] : kept)
        EXPECT_EQ(KindOf(bytes), "firmware") << name;
}

#ifndef _WIN32
// Files made here by the programs that make them: Debian's archivers and compressors, the MinGW
// compiler, iconv, and code cut raw out of this machine's own programs (which must be written).
TEST(ImageFormat, FilesMadeByTheirToolsAreJudgedAsTheyAre)
{
    ScratchFolder folder;
    folder.Write("payload.bin", MakeImage(3000));
    const std::string text = kTexts[2].second + kTexts[6].second;
    folder.Write("page.txt", Bytes(text));
    folder.Write("hello.c", Bytes("int main(void) { return 0; }\n"));
    folder.Write("readme.txt", Bytes(kGermanReadme.substr(0, kGermanReadme.find("Preis")) + "\r\n"));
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
        ASSERT_EQ(std::system((std::string("cd '") + folder.Path() + "' && " + m.command + " 2>&1").c_str()), 0)
            << "the test needs Debian's " << m.package << " (scripts/test.sh installs it)";
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(folder.Path() + "/" + m.file, &bytes));
        EXPECT_EQ(KindOf(Bytes(bytes)), m.kind);
    }
}

// Programs for the microcontrollers such boards carry, linked as flash images (tests/firmware_sample):
// every version byte in front of every swept size, from the start and from each function.
TEST(ImageFormat, RealMicrocontrollerProgramsAreNeverRefused)
{
    const std::vector<CorpusProgram> programs = ReadCorpus(VORNIC_FIRMWARE_SAMPLE);
    ASSERT_EQ(programs.size(), 3u) << VORNIC_FIRMWARE_SAMPLE;
    SweepTally tally;
    for (const CorpusProgram& program : programs) {
        ASSERT_FALSE(program.functionStarts.empty()) << program.name;
        SweepProgram(program, tally);
    }
    std::string refusals;
    for (const std::string& refusal : tally.firstRefusals)
        refusals += "\n" + refusal;
    EXPECT_EQ(tally.refused, 0u) << "of " << tally.images << " images:" << refusals;
}

// Windows of real machine code, of every image size, from the start of this machine's own programs'
// code: none may be taken for anything but firmware.
TEST(ImageFormat, RawMachineCodeIsNeverRefused)
{
    ScratchFolder folder;
    ASSERT_EQ(std::system(("objcopy -O binary --only-section=.text /proc/" + std::to_string(getpid()) + "/exe '" +
                           folder.Path() + "/code.bin'")
                              .c_str()),
              0);
    std::string code;
    ASSERT_TRUE(ReadWholeFile(folder.Path() + "/code.bin", &code));
    ASSERT_GT(code.size(), 130560u);
    int refused = 0, tried = 0;
    for (size_t at = 0; at + 130560 <= code.size(); at += 4099) {
        for (const size_t size : std::initializer_list<size_t>{1, 16, 32, 100, 512, 4096, 130560}) {
            const std::vector<uint8_t> image(code.begin() + static_cast<long>(at),
                                             code.begin() + static_cast<long>(at + size));
            refused += NotFirmwareKind(image.data(), image.size()) != nullptr;
            ++tried;
        }
    }
    EXPECT_EQ(refused, 0) << "of " << tried << " windows of machine code";
}
#endif

}  // namespace
