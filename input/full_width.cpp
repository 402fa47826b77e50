// Full-width digits, signs, points, exponent marks and the ideographic
// space, in UTF-8 and in GBK, as their ASCII forms.

#include "input/full_width.h"

#include "input/decimal_digit.h"

namespace {

// The ASCII form of the full-width character U+FF00 + offset, if it is one
// of a number's: the full-width forms of ASCII are ASCII moved by FEE0, so
// the form is offset + 0x20.
char numberCharacter(unsigned offset) {
    const unsigned c = offset + 0x20;
    const bool ofANumber = isDigit(static_cast<char>(c)) || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e';
    return ofANumber ? static_cast<char>(c) : '\0';
}

FullWidthForm form(char ascii, std::uint8_t length) {
    FullWidthForm found;
    if (ascii != '\0') {
        found.ascii = ascii;
        found.length = length;
    }
    return found;
}

FullWidthForm cutShort() {
    FullWidthForm found;
    found.cutShort = true;
    return found;
}

}  // namespace

FullWidthForm fullWidthAt(const char* p, const char* last) {
    const auto held = static_cast<std::size_t>(last - p);
    const auto byte = [p](std::size_t i) { return static_cast<unsigned char>(p[i]); };
    switch (byte(0)) {
    case 0xEF:  // UTF-8 of U+FF00 to U+FFFF: EF BC or EF BD, then the low six bits
        if (held < 2) return cutShort();
        if (byte(1) != 0xBC && byte(1) != 0xBD) return {};
        if (held < 3) return cutShort();
        if ((byte(2) & 0xC0) != 0x80) return {};
        return form(numberCharacter((static_cast<unsigned>(byte(1) - 0xBC) << 6) | (byte(2) & 0x3F)), 3);
    case 0xE3:  // UTF-8 of U+3000: E3 80 80
        if (held < 2) return cutShort();
        if (byte(1) != 0x80) return {};
        if (held < 3) return cutShort();
        return form(byte(2) == 0x80 ? ' ' : '\0', 3);
    case 0xA3:  // GBK's row of the full-width forms: A3A1 is U+FF01, and on
        if (held < 2) return cutShort();
        return form(byte(1) > 0xA0 && byte(1) < 0xFF ? numberCharacter(byte(1) - 0xA0u) : '\0', 2);
    case 0xA1:  // GBK of U+3000: A1 A1
        if (held < 2) return cutShort();
        return form(byte(1) == 0xA1 ? ' ' : '\0', 2);
    default:
        return {};
    }
}
