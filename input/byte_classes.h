#pragma once

#include <cstdint>

// What a byte is to the readers, said once for all of them: whitespace,
// which stands between values, and the bytes that may stand right after a
// number. A table, since the readers ask it of nearly every byte.

namespace byte_classes_detail {

inline constexpr std::uint8_t space = 1;
inline constexpr std::uint8_t follows = 2;

struct ByteClasses {
    std::uint8_t of[256] = {};
    constexpr ByteClasses() {
        for (int c = 0; c < 256; ++c) {
            const bool isSpace = c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
            of[c] = static_cast<std::uint8_t>((isSpace ? space : 0) |
                                              (isSpace || c == '+' || c == '-' || c == '.' ? follows : 0));
        }
    }
};
inline constexpr ByteClasses byteClasses;

constexpr bool isIn(char c, std::uint8_t mask) { return (byteClasses.of[static_cast<unsigned char>(c)] & mask) != 0; }

}  // namespace byte_classes_detail

// Whitespace as the readers skip it between values: the space, the tab,
// the line feed, the vertical tab, the form feed and the carriage return.
constexpr bool isNumberSpace(char c) { return byte_classes_detail::isIn(c, byte_classes_detail::space); }

// The bytes that may stand right after a number: whitespace, a sign or a
// point, each of which may begin or separate the next value.
constexpr bool canFollowNumber(char c) { return byte_classes_detail::isIn(c, byte_classes_detail::follows); }
