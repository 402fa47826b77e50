#pragma once

#include <cstddef>
#include <cstdint>

// The characters of a number as a Chinese input method in full-width mode
// types them, read as their ASCII forms: the full-width digits, signs, point
// and exponent letters (U+FF10 to U+FF19, U+FF0B, U+FF0D, U+FF0E, U+FF25,
// U+FF45), and the ideographic space (U+3000) as whitespace, each in UTF-8
// (three bytes) and in GBK (two), whichever the input comes in. The two byte
// forms cannot be taken for each other: the UTF-8 ones begin with E3 or EF,
// the GBK ones with A1 or A3. No other full-width character (the comma,
// the full stop) stands for anything.

struct FullWidthForm {
    char ascii = 0;           // its ASCII form; 0 when no form stands there
    std::uint8_t length = 0;  // its bytes
    bool cutShort = false;    // the bytes up to last may begin one: more are needed to tell
};

// What the bytes at p, up to last (p before last), are.
FullWidthForm fullWidthAt(const char* p, const char* last);
