#pragma once

#include <cstdarg>
#include <cstddef>

// Formats one text into a buffer, with the directives the dialogue's texts
// use and no others:
//   %d    an int, in decimal, with a '-' when negative (INT_MIN included);
//   %.2f  a double in fixed point with two decimals: the exact binary value
//         rounded to the nearest hundredth, a tie to the even digit, every
//         digit of the integer part written out; a '-' whenever the sign bit
//         is set ("-0.00"); "inf" and "-inf"; every NaN "-nan";
//   %%    one '%'.
// Anything else after a '%' is not a directive: the '%' and what follows are
// copied as text and take no argument, so a wrong directive shows in the
// output. The bytes are the same on every platform.
//
// At most size-1 bytes and a terminating zero are stored (nothing when size
// is 0), and the length of the whole text is returned; negative only if
// that length does not fit in an int.
int formatText(char* buffer, std::size_t size, const char* format, std::va_list args);

// The longest text formatText makes of format, whatever the arguments: a %d
// takes at most 11 bytes ("-2147483648"), a %.2f at most 313 (a sign, the
// 309 digits of the largest double's integer part, the point, two decimals).
constexpr std::size_t longestFormatted(const char* format) {
    std::size_t length = 0;
    for (const char* p = format; *p != '\0';) {
        if (p[0] == '%' && p[1] == 'd') {
            length += 11;
            p += 2;
        } else if (p[0] == '%' && p[1] == '.' && p[2] == '2' && p[3] == 'f') {
            length += 313;
            p += 4;
        } else {
            // "%%" and a stray '%' alike: no more bytes than the format has.
            ++length;
            ++p;
        }
    }
    return length;
}
