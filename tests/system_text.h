#pragma once

// The text of a system of equations as the program reads it, for the tests
// and the benchmarks, written once: n, then each equation's n coefficients
// and its right-hand side, the values drawn from a seeded generator and
// written as asked.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class Notation {
    SixDecimals,  // "-3.141593", as a program writes a file
    OneDigit,     // a digit, or a minus and a digit: more numbers to a byte than any other
    Varied,       // integers, exponents, thirty decimals, coefficients that round to a signed zero, six decimals
    Typed,        // small numbers as a person types them: "7", "7.5", "-7", "7.25e1", "+7"
};

enum class Spacing {
    Plain,   // one space between numbers, a line feed after each equation
    Varied,  // runs of spaces and tabs, CRLF and LF line ends, now and then a sign right after a number ("1-2")
};

struct SystemTextOptions {
    std::int32_t n = 2;
    std::uint64_t seed = 1;
    Notation notation = Notation::SixDecimals;
    Spacing spacing = Spacing::Plain;
    // Every value in [-range, range); each diagonal entry `diagonal` more,
    // so that the system solves (a dominant diagonal). A diagonal entry is
    // never written so that it rounds to zero.
    double range = 10.0;
    double diagonal = 0.0;
    // One non-zero coefficient in each row, on the anti-diagonal: a rotation
    // at every pivot.
    bool antiDiagonal = false;
};

// The system's text. Where each equation's first number begins goes into
// equationStarts, when given.
std::string systemText(const SystemTextOptions& options, std::vector<std::size_t>* equationStarts = nullptr);
