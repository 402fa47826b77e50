#pragma once

#include "input/byte_classes.h"

#include <cstddef>
#include <cstdint>

// Decimal numbers as the dialogue accepts them: an optional sign, digits with
// an optional fraction (at least one digit on either side of the point), and
// an optional exponent. Not numbers: "inf", "nan", hexadecimal forms, a
// decimal comma.
//
// Where a number ends. A number ends at the first byte that cannot continue
// it. That byte must be whitespace, a sign or a point, each of which may
// begin or separate the next value ("1-2" is 1 and -2, "1.5.5" is 1.5 and
// .5), or the input must end there. Any other byte right after a number
// ("1,5", "0x10", "1e5e3", "2a") makes the whole number invalid: it is not
// read as a number followed by something that is not one.
//
// The exponent mark commits. Once an "e" or "E" has been taken after the
// digits, the number is valid only if exponent digits follow, after an
// optional sign: "1e", "1e+" and "1e-" followed by a space, by another byte
// or by the end of the input are invalid numbers, not the number 1 followed
// by an "e". A stream reader that has taken the mark cannot give it back,
// and an "e" could not begin the next number anyway.
//
// Values. Every number is converted correctly rounded (to nearest, ties to
// even), whatever its length. A value too small for a double rounds to zero
// with the number's sign; a value beyond the range of a double is refused.

// Which bytes are whitespace and which may follow a number: isNumberSpace
// and canFollowNumber (byte_classes.h).

// The common case in one step, with no look past last: a valid number that
// starts at first and ends, by the rules above, before last. Stores its
// value and its length in bytes and returns true. Returns false, storing
// nothing, when the number reaches last (more text may continue it), when
// it is invalid, and when its value is beyond the range of a double or a
// non-zero value that rounds to zero; NumberScanner decides all of those.
bool readBufferedNumber(const char* first, const char* last, double& value, std::size_t& length);

// A number taken in pieces as they arrive, in memory that does not grow with
// its length: it keeps the leading significant digits that can decide the
// rounding, and of the rest only whether any of them is not zero and how
// many there are. What a piece held is never looked at again when the next
// piece comes.
struct NumberScanner {
    // Decimal digits that decide the rounding of any double: the exact
    // midpoint between two adjacent doubles has at most 768 significant
    // digits (the most lie just below the smallest normal double), so a
    // number that agrees with one in its first 768 or more and has
    // something non-zero after them is known to lie above it.
    static constexpr std::size_t keptDigits = 800;

    enum class Phase : std::uint8_t {
        Start,              // nothing taken yet
        Sign,               // a sign
        Integer,            // digits
        PointAfterNothing,  // a point with no digits before it
        PointAfterInteger,  // digits and a point
        Fraction,           // digits after the point
        Exponent,           // the exponent mark
        ExponentSign,       // the exponent's sign
        ExponentDigits,     // digits of the exponent
        Ended,              // a valid number, ended by a byte that may follow it
        Invalid,            // not a number by the rules above
    };

    Phase phase = Phase::Start;
    bool negative = false;
    bool negativeExponent = false;
    bool nonZeroDropped = false;   // a digit past the kept ones is not zero
    std::size_t kept = 0;          // significant digits in digits[]
    std::int64_t leadPosition = 0; // decimal places of the first significant digit, see number_parser.cpp
    std::int64_t exponent = 0;     // the written exponent, saturated
    // The kept digits, and room to write them out for the conversion.
    char digits[keptDigits + 32] = {};
};

// Makes the scanner ready for a new number.
void startNumber(NumberScanner& scanner);

// Takes the bytes of [first, last) that continue the number and returns how
// many it took. When it takes fewer than all, the number has ended at the
// first byte not taken: the phase is then Ended or Invalid, and that byte
// belongs to whatever comes next. When it takes all, the number may go on in
// the next piece. How the text is cut into pieces does not change the
// outcome.
std::size_t scanNumberPiece(NumberScanner& scanner, const char* first, const char* last);

// True once the number has ended (Ended or Invalid): no further byte belongs
// to it.
bool numberEnded(const NumberScanner& scanner);

// The value of the number taken, correctly rounded, called when the number
// has ended or its input has ended. False when it is not a valid number or
// its value is beyond the range of a double.
bool finishNumber(NumberScanner& scanner, double& value);
