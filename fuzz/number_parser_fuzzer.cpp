// The number scanner and converter over arbitrary bytes. The text is handed
// over in a heap block of exactly its size, so any read past its end is an
// AddressSanitizer report. What the scanner finds is checked against a small
// table-driven recogniser of the same notation, written separately here, and
// every accepted value against strtod, bit for bit.

#include "number_parser.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

void require(bool condition, const char* what, const std::string& text) {
    if (condition) return;
    std::fprintf(stderr, "number parser: %s for \"%.200s\" (%zu bytes)\n", what, text.c_str(), text.size());
    std::abort();
}

// sign? (digits ('.' digits?)? | '.' digits) ([eE] sign? digits)?
enum State { Start, Sign, Integer, PointAfterNothing, PointAfterInteger, Fraction, Exponent, ExponentSign, ExponentDigits, Dead };
enum Class { Digit, PlusMinus, Point, LetterE, Other };

constexpr State transitions[Dead][5] = {
    //                    Digit           PlusMinus     Point              LetterE   Other
    /* Start */          {Integer,        Sign,         PointAfterNothing, Dead,     Dead},
    /* Sign */           {Integer,        Dead,         PointAfterNothing, Dead,     Dead},
    /* Integer */        {Integer,        Dead,         PointAfterInteger, Exponent, Dead},
    /* PointAfterNothing */ {Fraction,    Dead,         Dead,              Dead,     Dead},
    /* PointAfterInteger */ {Fraction,    Dead,         Dead,              Exponent, Dead},
    /* Fraction */       {Fraction,       Dead,         Dead,              Exponent, Dead},
    /* Exponent */       {ExponentDigits, ExponentSign, Dead,              Dead,     Dead},
    /* ExponentSign */   {ExponentDigits, Dead,         Dead,              Dead,     Dead},
    /* ExponentDigits */ {ExponentDigits, Dead,         Dead,              Dead,     Dead},
};

bool accepting(State s) { return s == Integer || s == PointAfterInteger || s == Fraction || s == ExponentDigits; }

Class classOf(unsigned char c) {
    if (c >= '0' && c <= '9') return Digit;
    if (c == '+' || c == '-') return PlusMinus;
    if (c == '.') return Point;
    if (c == 'e' || c == 'E') return LetterE;
    return Other;
}

struct Expected {
    std::size_t length = 0;  // longest prefix in the notation
    bool viable = true;      // the whole text is the start of some number
};

Expected recognise(const std::uint8_t* data, std::size_t size) {
    Expected expected;
    State state = Start;
    for (std::size_t i = 0; i < size; ++i) {
        state = transitions[state][classOf(data[i])];
        if (state == Dead) {
            expected.viable = false;
            break;
        }
        if (accepting(state)) expected.length = i + 1;
    }
    return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::unique_ptr<char[]> exact(new char[size]);
    if (size != 0) std::memcpy(exact.get(), data, size);

    const NumberScan scan = scanNumber(exact.get(), exact.get() + size);
    const Expected expected = recognise(data, size);
    require(scan.length == expected.length, "scan length differs from the notation", text);
    require(scan.mayContinue == expected.viable, "mayContinue differs from the notation", text);
    // Nothing of the text is a number: refused, and rightly so.
    if (scan.length == 0) return 0;

    // The token alone, again in a block of exactly its size.
    const std::unique_ptr<char[]> token(new char[scan.length]);
    std::memcpy(token.get(), data, scan.length);
    double value = 0.0;
    const bool accepted = convertNumber(token.get(), scan.length, value);

    const std::string terminated(reinterpret_cast<const char*>(data), scan.length);
    char* end = nullptr;
    errno = 0;
    const double reference = std::strtod(terminated.c_str(), &end);
    const int referenceError = errno;
    require(end == terminated.c_str() + scan.length, "strtod does not take the whole token", terminated);
    if (accepted) {
        require(std::memcmp(&value, &reference, sizeof value) == 0, "value differs from strtod", terminated);
    } else {
        // The only number in the notation that may be refused is one beyond
        // the range of a double.
        require(std::isinf(reference) && referenceError == ERANGE, "refused a number within range", terminated);
    }
    return 0;
}
