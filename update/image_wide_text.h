#pragma once
// Text in UTF-16 or UTF-32, as programs that write wide characters leave it: either byte order,
// with or without a byte-order mark. Its bytes hold zeros, so it is told by its characters instead:
// none is a control character that text never holds or a lone surrogate, and blanks and line ends
// come as often as text has them, which machine code read as wide characters never does.
#include <cstddef>
#include <cstdint>

// Without a mark, wide text needs a blank or a line end in every this many characters: prose has
// one in five to ten, CJK text a line end in every 40 to 80. Real code read as UTF-16 or UTF-32, at
// either byte order and every alignment, has far fewer wherever it reads as characters at all
// (scripts/firmware-corpus.sh measures it).
constexpr size_t kWideCharactersPerSpacing = 64;

// With a byte-order mark, wide text is told from this many bytes after the mark (a mark and blank
// lines alone, at any length).
constexpr size_t kLeastMarkedWideText = 16;

// A character wide text may hold: no control but those 8-bit text holds (BEL, BS, TAB, LF, VT, FF,
// CR, ESC), no surrogate, no noncharacter, nothing beyond U+10FFFF.
bool IsWideTextCharacter(uint32_t c);

// A blank or a line end: space, TAB, LF, CR; and what separates CJK text's words, which has no
// blanks: the ideographic space, full stops and commas.
bool IsWideSpacing(uint32_t c);

// Null when the bytes are not wide text; otherwise what the text is: "an HTML page", "a text file".
const char* WideTextKind(const uint8_t* bytes, size_t size);
