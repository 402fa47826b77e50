/*
 * Recognises decimal numbers in text and turns them into doubles in two steps. The scan finds how
 * long the number is and whether more input could change that; the conversion then takes exactly
 * that length. When the conversion reports a result out of range, a walk over the digits decides
 * between rounding to zero and refusing.
 */
#include "number_parser.h"

#include <charconv>
#include <system_error>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Sign of the decimal order of magnitude of a number whose conversion fell
// outside the range of a double: true for a tiny value, false for a huge one.
bool isTiny(const char* p, const char* last) {
    bool negativeExponent = false;
    long long exponent = 0;
    // For 0.001 this ends at -2, and for 1e-400 it is 1, so the sum 1 - 400 is negative and the
    // value counts as tiny.
    long long scale = 0;  // digits before the point, or minus the zeros after it
    bool seenNonZero = false;
    bool inFraction = false;
    for (; p != last; ++p) {
        const char c = *p;
        if (c == '.') {
            inFraction = true;
        } else if (isDigit(c)) {
            if (c != '0') seenNonZero = true;
            if (!inFraction && seenNonZero) ++scale;
            if (inFraction && !seenNonZero) --scale;
        } else if (c == 'e' || c == 'E') {
            ++p;
            if (p != last && (*p == '+' || *p == '-')) negativeExponent = *p++ == '-';
            for (; p != last; ++p) {
                // The cap keeps a very long exponent from overflowing: the value stays below ten
                // thousand million, and its sign still decides.
                if (exponent < 1000000000) exponent = exponent * 10 + (*p - '0');
            }
            break;
        }
    }
    return scale + (negativeExponent ? -exponent : exponent) < 0;
}

}  // namespace

NumberScan scanNumber(const char* first, const char* last) {
    NumberScan scan;
    const char* p = first;
    auto atEnd = [&] { return p == last; };
    if (!atEnd() && (*p == '+' || *p == '-')) ++p;
    if (atEnd()) {
        scan.mayContinue = true;
        return scan;
    }
    const char* digits = p;
    while (!atEnd() && isDigit(*p)) ++p;
    bool anyDigit = p != digits;
    if (!atEnd() && *p == '.') {
        ++p;
        const char* fraction = p;
        while (!atEnd() && isDigit(*p)) ++p;
        anyDigit = anyDigit || p != fraction;
    }
    if (!anyDigit) {
        scan.mayContinue = atEnd();
        return scan;
    }
    // The number is whole up to here. An exponent lengthens it only if it has a digit, so "1e+"
    // keeps length 1.
    scan.length = static_cast<std::size_t>(p - first);
    if (atEnd()) {
        scan.mayContinue = true;
        return scan;
    }
    if (*p != 'e' && *p != 'E') return scan;
    ++p;
    if (!atEnd() && (*p == '+' || *p == '-')) ++p;
    const char* exponent = p;
    while (!atEnd() && isDigit(*p)) ++p;
    if (p != exponent) scan.length = static_cast<std::size_t>(p - first);
    scan.mayContinue = atEnd();
    return scan;
}

bool convertNumber(const char* first, std::size_t length, double& value) {
    const char* last = first + length;
    const char* start = first;
    // from_chars takes a minus sign but not a plus sign.
    if (start != last && *start == '+') ++start;
    double result = 0.0;
    const std::from_chars_result converted = std::from_chars(start, last, result, std::chars_format::general);
    if (converted.ec == std::errc::result_out_of_range) {
        if (!isTiny(start, last)) return false;
        // The minus sign survives the rounding: "-1e-400" becomes -0.0.
        value = *start == '-' ? -0.0 : 0.0;
        return true;
    }
    if (converted.ec != std::errc{} || converted.ptr != last) return false;
    value = result;
    return true;
}
