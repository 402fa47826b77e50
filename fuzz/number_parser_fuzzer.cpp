// The number scanner and the quick conversion over arbitrary bytes, against
// a small table-driven recogniser of the same notation written separately
// here, and every accepted value against strtod on the whole number, bit for
// bit.
//
// Numbers longer than the digits the scanner keeps come from the input
// itself: the byte 0xFF followed by a byte k repeats the digits just before
// it until they stand 1 + k times (the text stops growing at maxText). One
// such pair takes a run of digits to about the kept digits; two in a row
// take it past the reader's buffer, so a short input can describe a tie
// with a tail of a hundred thousand zeros, or an exponent of any length. A
// 0xFF at the very end stays a byte of the text.
//
// The text is scanned in one piece, in pieces of sizes drawn from the input
// and, when it is short, a byte at a time, since the outcome must not depend
// on the cutting. The quick conversion gets it in a heap block of exactly
// its size, so any read past its end is an AddressSanitizer report.

#include "input/byte_classes.h"
#include "input/number_parser.h"
#include "input/plain_number.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Twice the reader's buffer, and well over a hundred times the kept digits.
constexpr std::size_t maxText = std::size_t{1} << 17;
// Up to this length the text is also scanned a byte at a time.
constexpr std::size_t byteByByteText = 4096;

void require(bool condition, const char* what, const std::string& text) {
    if (condition) return;
    std::fprintf(stderr, "number parser: %s for \"%.200s\" (%zu bytes)\n", what, text.c_str(), text.size());
    std::abort();
}

// The harness's own loops over the text need no coverage guidance, and
// tracing their comparisons would cost more than the code under test.
#define NALVEX_HARNESS __attribute__((no_sanitize("coverage")))

NALVEX_HARNESS bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

NALVEX_HARNESS std::string expand(const std::uint8_t* data, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] != 0xFF || i + 1 == size) {
            if (text.size() < maxText) text += static_cast<char>(data[i]);
            continue;
        }
        const std::size_t times = 1 + std::size_t{data[i + 1]};
        ++i;
        std::size_t runStart = text.size();
        while (runStart > 0 && isDigit(static_cast<unsigned char>(text[runStart - 1]))) --runStart;
        const std::string run = text.substr(runStart);
        for (std::size_t k = 1; k < times && !run.empty() && text.size() + run.size() <= maxText; ++k) text += run;
    }
    return text;
}

// sign? (digits ('.' digits?)? | '.' digits) ([eE] sign? digits)?
enum State { Start, Sign, Integer, PointAfterNothing, PointAfterInteger, Fraction, Exponent, ExponentSign, ExponentDigits, Dead };
enum Class { Digit, PlusMinus, Point, LetterE, Space, Other };

constexpr State transitions[Dead][6] = {
    //                    Digit           PlusMinus     Point              LetterE   Space  Other
    /* Start */          {Integer,        Sign,         PointAfterNothing, Dead,     Dead,  Dead},
    /* Sign */           {Integer,        Dead,         PointAfterNothing, Dead,     Dead,  Dead},
    /* Integer */        {Integer,        Dead,         PointAfterInteger, Exponent, Dead,  Dead},
    /* PointAfterNothing */ {Fraction,    Dead,         Dead,              Dead,     Dead,  Dead},
    /* PointAfterInteger */ {Fraction,    Dead,         Dead,              Exponent, Dead,  Dead},
    /* Fraction */       {Fraction,       Dead,         Dead,              Exponent, Dead,  Dead},
    /* Exponent */       {ExponentDigits, ExponentSign, Dead,              Dead,     Dead,  Dead},
    /* ExponentSign */   {ExponentDigits, Dead,         Dead,              Dead,     Dead,  Dead},
    /* ExponentDigits */ {ExponentDigits, Dead,         Dead,              Dead,     Dead,  Dead},
};

NALVEX_HARNESS bool accepting(State s) { return s == Integer || s == PointAfterInteger || s == Fraction || s == ExponentDigits; }

NALVEX_HARNESS Class classOf(unsigned char c) {
    if (isDigit(c)) return Digit;
    if (c == '+' || c == '-') return PlusMinus;
    if (c == '.') return Point;
    if (c == 'e' || c == 'E') return LetterE;
    if (c == ' ' || (c >= '\t' && c <= '\r')) return Space;
    return Other;
}

struct Expected {
    std::size_t length = 0;  // bytes up to the one the notation cannot take
    bool valid = false;      // a number, ended by the end or a byte that may follow it
};

NALVEX_HARNESS Expected recognise(const std::string& text) {
    Expected expected;
    State state = Start;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        const State next = transitions[state][classOf(static_cast<unsigned char>(text[i]))];
        if (next == Dead) break;
        state = next;
    }
    expected.length = i;
    const Class follower = i == text.size() ? Space : classOf(static_cast<unsigned char>(text[i]));
    const bool followedWell = follower == PlusMinus || follower == Point || follower == Space;
    expected.valid = accepting(state) && followedWell;
    return expected;
}

struct Scanned {
    std::size_t taken = 0;
    bool ended = false;
    bool accepted = false;
    double value = 0.0;
};

// The text in pieces: sizes cycle through the given list.
Scanned scanInPieces(const char* text, std::size_t size, const std::size_t* sizes, std::size_t count) {
    NumberScanner scanner;
    startNumber(scanner);
    Scanned scanned;
    for (std::size_t at = 0, k = 0; at < size && !numberEnded(scanner); ++k) {
        const std::size_t piece = std::min(sizes[k % count], size - at);
        const std::size_t taken = scanNumberPiece(scanner, text + at, text + at + piece);
        if (taken != piece && !numberEnded(scanner)) require(false, "the scanner stopped inside a piece", std::string(text, size));
        scanned.taken += taken;
        at += piece;
    }
    scanned.ended = numberEnded(scanner);
    scanned.accepted = finishNumber(scanner, scanned.value);
    return scanned;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = expand(data, size);
    const std::unique_ptr<char[]> exact(new char[text.size()]);
    if (!text.empty()) std::memcpy(exact.get(), text.data(), text.size());
    const Expected expected = recognise(text);

    // The reference value: strtod on the number alone.
    double reference = 0.0;
    bool inRange = false;
    bool ordinary = false;  // a normal double or zero, which the quick path must decide
    if (expected.valid) {
        const std::string number = text.substr(0, expected.length);
        char* end = nullptr;
        errno = 0;
        reference = std::strtod(number.c_str(), &end);
        require(end == number.c_str() + number.size(), "strtod does not take the whole number", number);
        inRange = !(std::isinf(reference) && errno == ERANGE);
        ordinary = std::isnormal(reference) || (reference == 0.0 && errno != ERANGE);
    }

    const std::size_t sizes[5] = {1 + text.size() % 7, size == 0 ? 1 : 1 + std::size_t{data[0]}, 1, 4093, 2};
    const std::size_t whole[1] = {text.size() + 1};
    const std::size_t byteByByte[1] = {1};
    for (int cutting = 0; cutting < 3; ++cutting) {
        if (cutting == 2 && text.size() > byteByByteText) break;
        const Scanned scanned = cutting == 0   ? scanInPieces(exact.get(), text.size(), whole, 1)
                                : cutting == 1 ? scanInPieces(exact.get(), text.size(), sizes, 5)
                                               : scanInPieces(exact.get(), text.size(), byteByByte, 1);
        require(scanned.taken == expected.length, "the scanner took other bytes than the notation", text);
        require(scanned.ended == (expected.length < text.size()), "the scanner ended elsewhere", text);
        require(scanned.accepted == (expected.valid && inRange), "the scanner accepted otherwise", text);
        if (scanned.accepted) require(sameBits(scanned.value, reference), "value differs from strtod", text);
    }

    double value = 0.0;
    std::size_t length = 0;
    const bool quick = readBufferedNumber(exact.get(), exact.get() + text.size(), value, length);
    if (quick) {
        require(expected.valid && inRange && length == expected.length && length < text.size(), "the quick path decided wrongly",
                text);
        require(sameBits(value, reference), "quick value differs from strtod", text);
    } else {
        require(!(expected.valid && ordinary && expected.length < text.size()), "the quick path left an ordinary number", text);
    }

    // The window of plain numbers over the text's first bytes (the rest of
    // the window filled with bytes that are not whitespace, so that no
    // number ends there), against readBufferedNumber after the same
    // whitespace, number by number: the same ends and the same values.
    char window[plainWindowReach];
    std::memset(window, 'x', sizeof window);
    std::memcpy(window, text.data(), std::min(text.size(), sizeof window));
    PlainDigits found[plainWindow / 2];
    std::size_t taken = 0;
    const std::int32_t count = scanPlainNumbers(window, static_cast<std::int32_t>(plainWindow / 2), found, taken);
    require(taken <= plainWindow, "the window took more than itself", text);
    const char* at = window;
    const char* const windowEnd = window + plainWindow;
    for (std::int32_t i = 0; i < count; ++i) {
        while (at != windowEnd && isNumberSpace(*at)) ++at;
        std::size_t length = 0;
        require(readBufferedNumber(at, windowEnd, value, length), "the window took a number the quick path does not", text);
        require(sameBits(plainDigitsValue(found[i]), value), "the window's value differs", text);
        at += length;
        require(isNumberSpace(*at), "the window's number is not ended by whitespace", text);
    }
    if (count > 0) {
        require(at == window + taken, "the window ends elsewhere than its last number", text);
    } else {
        std::size_t spaces = 0;
        while (spaces < plainWindow && isNumberSpace(window[spaces])) ++spaces;
        require(taken == spaces, "the window took other than its whitespace", text);
    }
    return 0;
}
