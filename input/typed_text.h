#pragma once

#include "platform/platform.h"

#include <cstddef>

// The text of a refused value as it was typed, kept as its bytes stand in
// the input, and shown again in the output's encoding, so that a refusal
// can say what it refused ("1,5", "１，５") and not only where.
struct TypedText {
    // Enough for the characters shown and one more, in any encoding: a
    // character takes at most four bytes.
    static constexpr std::size_t room = 160;
    char bytes[room] = {};
    std::size_t size = 0;
    bool cut = false;  // the text goes on beyond the bytes kept
};

// Adds bytes to the text, as many as there is room for; cut once some did
// not fit.
void keepTyped(TypedText& typed, const char* bytes, std::size_t size);

// The characters of a text that are shown; a longer one is shown cut,
// followed by the caller's "…".
inline constexpr std::size_t shownCharacters = 32;
// The most bytes showTypedText writes.
inline constexpr std::size_t shownTextLongest = shownCharacters * 4;

// Writes the text's first shownCharacters characters as the output's
// encoding shows them into shown (shownTextLongest bytes), returns their
// length, and sets goesOn when the text has more. The input's encoding is
// told from its bytes: UTF-8 when they all are, GBK (and bytes that are
// neither) otherwise. A character the output's encoding has is written as
// it is: any at all in the encoding the text came in, and between the two
// the full-width forms and the ideographic punctuation that a Chinese input
// method types. Every other character, and every byte that is no
// character, is shown as "?"; a control character as "^" and a letter
// ("^[" for the escape that begins an arrow key's bytes), so that nothing
// the text holds can drive the terminal.
std::size_t showTypedText(const TypedText& typed, TextEncoding output, char* shown, bool& goesOn);
