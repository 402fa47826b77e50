#pragma once

#include <cstddef>

// Decimal numbers as the dialogue accepts them: an optional sign, digits with
// an optional fraction (at least one digit on either side of the point), and
// an optional exponent. Not numbers: "inf", "nan", hexadecimal forms, a
// decimal comma.

struct NumberScan {
    // Length of the longest prefix of the text that is a number; 0 if none.
    std::size_t length = 0;
    // The scan reached the end of the text while the number could still grow,
    // so more input may change the answer.
    bool mayContinue = false;
};

// Finds the longest prefix of [first, last) that is a number.
NumberScan scanNumber(const char* first, const char* last);

// Converts a number of exactly the length scanNumber found, correctly
// rounded. Values too small for a double round as the conversion rounds
// (to zero); a value beyond the range of a double is refused with false.
bool convertNumber(const char* first, std::size_t length, double& value);
