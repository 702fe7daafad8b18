#pragma once
// Text in UTF-16 or UTF-32, as programs that write wide characters leave it: either byte order,
// with or without a byte-order mark. Its bytes hold zeros, so it is told by its characters instead:
// none is a control character that text never holds or a lone surrogate, and blanks and line ends
// come as often as text has them, which machine code read as wide characters never does.
#include "update/image_text.h"

#include <cstddef>
#include <cstdint>

// Without a mark, wide text is told from as many bytes as 8-bit text, and needs both a blank, line
// end, CJK full stop or comma in every this many characters, and a line feed in every this many:
// the texts of tests/not_firmware have one in 17 (Thai) and one in 86 at the fewest. Real code read
// as UTF-16 or UTF-32, at either byte order and every alignment, reaches either alone (a table of
// pointers into RAM at 0x0020xxxx reads as a space in every other character) and, in 256 bytes of
// Cortex-M code, both at once; in 384 bytes or more it never does (scripts/firmware-corpus.sh
// counts its windows that do).
constexpr size_t kLeastUnmarkedWideText = kLeastTextToTell;
constexpr size_t kWideCharactersPerSpacing = 24;
constexpr size_t kWideCharactersPerLineFeed = 128;

// With a byte-order mark, wide text is told from this many bytes after the mark (a mark and blank
// lines alone, at any length), and needs a blank, line end, CJK full stop or comma in every this
// many characters.
constexpr size_t kLeastMarkedWideText = 16;
constexpr size_t kMarkedWideCharactersPerSpacing = 64;

// A character wide text may hold: no control but those 8-bit text holds (BEL, BS, TAB, LF, VT, FF,
// CR, ESC), no surrogate, no noncharacter, nothing beyond U+10FFFF.
bool IsWideTextCharacter(uint32_t c);

// A blank or a line end: space, TAB, LF, CR; and what separates CJK text's words, which has no
// blanks: the ideographic space, full stops and commas.
bool IsWideSpacing(uint32_t c);

// Null when the bytes are not wide text; otherwise what the text is: "an HTML page", "a text file".
const char* WideTextKind(const uint8_t* bytes, size_t size);
