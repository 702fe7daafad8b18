#pragma once
// Text saved under the image's name: a web page, a HEX file, a readme, in any language. Text is told
// by the bytes no text holds, not by what one language looks like: every 8-bit code page and every
// multibyte encoding a PC uses leaves out the control bytes that only binary data holds, and machine
// code of every architecture is full of them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The bytes text may hold: everything but NUL to ACK, SO to SUB, FS to US and DEL. BEL, BS, TAB,
// LF, VT, FF, CR and ESC stand in text (an ANSI-coloured log holds ESC).
constexpr bool IsTextByte(uint8_t b)
{
    return b >= 0x20 ? b != 0x7F : (b >= 0x07 && b <= 0x0D) || b == 0x1B;
}

// A file of text bytes alone is text from this many bytes on, whatever its language. Real programs
// hold runs of text bytes (constant tables, strings, code that happens to miss the control bytes):
// the longest in the microcontroller corpus (scripts/firmware-corpus.sh) is 373 bytes, in an 8051
// program's floating-point library, whose code holds few zeros. Random data is all text bytes this
// long about once in 10^23.
constexpr size_t kLeastTextToTell = 512;

// Null when the bytes are not text; otherwise what the text is, as a technician knows it:
// "an HTML page", "Intel HEX text", "a text file".
const char* TextFileKind(const uint8_t* bytes, size_t size);

// What a text is from its first characters (after any blank lines), given as ASCII: characters
// outside ASCII may stand as any byte above 0x7F.
const char* KindOfText(const char* text, size_t size);

// Helpers the text rules share: a hex digit, and ASCII letters lowered (other bytes as they are).
bool IsHexDigit(char c);
std::string Lowered(std::string_view text);
