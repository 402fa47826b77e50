// The refused number's text as it was typed, and shown in the output's
// encoding.

#include "input/typed_text.h"

#include <cstdint>
#include <cstring>

namespace {

using Byte = unsigned char;

// The characters shown between the two encodings, by their Unicode code
// point and their GBK bytes (lead byte high): the full-width forms of
// ASCII, one run in both (U+FF01 on, A3A1 on) but for the four below that
// GBK has elsewhere, and the ideographic space, comma and full stop.
struct Pair {
    char32_t unicode;
    unsigned gbk;
};
constexpr Pair outsideTheRun[] = {
    {0x3000, 0xA1A1}, {0x3001, 0xA1A2}, {0x3002, 0xA1A3}, {0xFF04, 0xA1E7},
    {0xFF5E, 0xA1AB}, {0xFFE5, 0xA3A4}, {0xFFE3, 0xA3FE},
};
constexpr char32_t runStart = 0xFF01;
constexpr char32_t runEnd = 0xFF5E;
constexpr unsigned gbkRunStart = 0xA3A1;

// The GBK bytes of a character shown between the two, 0 for any other.
unsigned gbkOf(char32_t c) {
    for (const Pair& pair : outsideTheRun) {
        if (pair.unicode == c) return pair.gbk;
    }
    return c >= runStart && c <= runEnd ? gbkRunStart + (c - runStart) : 0;
}

// The code point of GBK bytes shown between the two, 0 for any other.
char32_t unicodeOf(unsigned gbk) {
    for (const Pair& pair : outsideTheRun) {
        if (pair.gbk == gbk) return pair.unicode;
    }
    return gbk >= gbkRunStart && gbk <= gbkRunStart + (runEnd - runStart) ? runStart + (gbk - gbkRunStart) : 0;
}

struct Decoded {
    char32_t c = 0;
    std::size_t length = 0;  // 0: no well-formed character
};

// The UTF-8 character at p, before end: its code point and length, or
// length 0 for bytes that are none (a stray continuation byte, an overlong
// form, a surrogate, beyond U+10FFFF, a sequence that end cuts short).
Decoded decodeUtf8(const Byte* p, const Byte* end) {
    const Byte lead = *p;
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07, least = 0x10000;
    } else {
        return {};
    }
    if (static_cast<std::size_t>(end - p) < length) return {};
    for (std::size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return {};
        c = (c << 6) | (p[i] & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {};
    return {c, length};
}

// Whether the whole text is UTF-8; where the text was cut, its last
// character may be cut short.
bool isUtf8(const TypedText& typed) {
    const auto* p = reinterpret_cast<const Byte*>(typed.bytes);
    const Byte* const end = p + typed.size;
    while (p != end) {
        const std::size_t length = decodeUtf8(p, end).length;
        if (length == 0) return typed.cut && end - p < 4;
        p += length;
    }
    return true;
}

bool isGbkPair(const Byte* p, const Byte* end) {
    if (end - p < 2 || p[0] < 0x81 || p[0] > 0xFE) return false;
    return (p[1] >= 0x40 && p[1] <= 0x7E) || (p[1] >= 0x80 && p[1] <= 0xFE);
}

char* showAscii(Byte c, char* out) {
    if (c >= 0x20 && c < 0x7F) {
        *out++ = static_cast<char>(c);
    } else {
        // Caret notation: ^@ to ^_ for the controls, ^? for DEL.
        *out++ = '^';
        *out++ = static_cast<char>(c ^ 0x40);
    }
    return out;
}

char* showGbk(unsigned gbk, char* out) {
    if (gbk == 0) {
        *out++ = '?';
    } else {
        *out++ = static_cast<char>(gbk >> 8);
        *out++ = static_cast<char>(gbk & 0xFF);
    }
    return out;
}

char* showUtf8(char32_t c, char* out) {
    if (c == 0) {
        *out++ = '?';
    } else {
        // Every character shown between the two lies in U+0800 to U+FFFF.
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

}  // namespace

void keepTyped(TypedText& typed, const char* bytes, std::size_t size) {
    const std::size_t room = TypedText::room - typed.size;
    const std::size_t kept = size < room ? size : room;
    std::memcpy(typed.bytes + typed.size, bytes, kept);
    typed.size += kept;
    if (kept < size) typed.cut = true;
}

std::size_t showTypedText(const TypedText& typed, TextEncoding output, char* shown, bool& goesOn) {
    const auto* p = reinterpret_cast<const Byte*>(typed.bytes);
    const Byte* const end = p + typed.size;
    const bool utf8 = isUtf8(typed);
    char* out = shown;
    std::size_t characters = 0;
    while (p != end && characters < shownCharacters) {
        std::size_t length = 1;
        if (*p < 0x80) {
            out = showAscii(*p, out);
        } else if (utf8) {
            const Decoded decoded = decodeUtf8(p, end);
            if (decoded.length == 0) break;  // the last character, cut short
            length = decoded.length;
            if (decoded.c < 0xA0) {
                *out++ = '?';  // a control character of the C1 set
            } else if (output == TextEncoding::Utf8) {
                std::memcpy(out, p, length);
                out += length;
            } else {
                out = showGbk(gbkOf(decoded.c), out);
            }
        } else if (isGbkPair(p, end)) {
            length = 2;
            if (output == TextEncoding::Gbk) {
                std::memcpy(out, p, length);
                out += length;
            } else {
                out = showUtf8(unicodeOf(static_cast<unsigned>(p[0]) << 8 | p[1]), out);
            }
        } else {
            *out++ = '?';
        }
        p += length;
        ++characters;
    }
    goesOn = p != end || typed.cut;
    return static_cast<std::size_t>(out - shown);
}
