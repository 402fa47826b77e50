// The numbers of the dialogue: the quick conversion of a number in a
// buffer, and the scanner that takes one in pieces, correctly rounded.

#include "input/number_parser.h"

#include "input/decimal_digit.h"
#include "input/plain_number.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <system_error>

namespace {

using Phase = NumberScanner::Phase;

bool isSign(char c) { return c == '+' || c == '-'; }
bool isExponentMark(char c) { return c == 'e' || c == 'E'; }

// Bounds that no real input reaches, so the counters cannot overflow: a
// saturated exponent is far outside the range of a double either way, and
// the lead position would need more than 10^18 digits to get there.
constexpr std::int64_t exponentLimit = 100000000000000000;  // 10^17
constexpr std::int64_t positionLimit = std::int64_t{1} << 62;

// Decimal exponents (of the first significant digit) beyond which the value
// is known without converting it: 10^309 is past the largest double, and
// anything below 10^-325 is less than half the smallest subnormal
// (2.47e-324), so it rounds to zero.
constexpr std::int64_t largestLead = 308;
constexpr std::int64_t smallestLead = -325;

// The number has met a byte that does not continue it.
Phase endAt(char c) { return canFollowNumber(c) ? Phase::Ended : Phase::Invalid; }

// The end of the run of digits that starts at p, eight bytes at a time
// while eight are left: a loop of single bytes was slow or fast by where
// the linker placed it.
const char* digitsEnd(const char* p, const char* last) {
    using namespace plain_number_detail;
    while (last - p >= 8) {
        const int digits = leadingDigits(loadWord(p));
        p += digits;
        if (digits < 8) return p;
    }
    while (p != last && isDigit(*p)) ++p;
    return p;
}

// Skips the zeros at the start of a run while no significant digit has been
// taken yet; returns where the rest of the run begins.
const char* skipLeadingZeros(const NumberScanner& scanner, const char* p, const char* end) {
    if (scanner.kept != 0) return p;
    while (p != end && *p == '0') ++p;
    return p;
}

// Takes digits from the first significant one on: kept while there is room,
// and past that only remembered as all zeros or not.
void takeDigits(NumberScanner& scanner, const char* p, const char* end) {
    const std::size_t room = NumberScanner::keptDigits - scanner.kept;
    const std::size_t count = static_cast<std::size_t>(end - p);
    const std::size_t keep = count < room ? count : room;
    std::memcpy(scanner.digits + scanner.kept, p, keep);
    scanner.kept += keep;
    for (p += keep; p != end && !scanner.nonZeroDropped; ++p) scanner.nonZeroDropped = *p != '0';
}

// Moves the lead position by a count of digits, saturating.
void movePosition(NumberScanner& scanner, std::int64_t by) {
    scanner.leadPosition += by;
    if (scanner.leadPosition > positionLimit) scanner.leadPosition = positionLimit;
    if (scanner.leadPosition < -positionLimit) scanner.leadPosition = -positionLimit;
}

// The steps of the scan, one for each phase it can be in before the number
// ends. Each looks at the byte at p (p != last) and returns where the scan
// goes on: past the bytes it took, or at a byte it leaves for the step of
// the phase it has moved to, or, once the number has ended, at the first
// byte not taken.
//
// The value is 0.d1 d2 d3 ... times 10^leadPosition, where d1 is the first
// significant digit: every integer digit from d1 on raises the position by
// one, every zero between the point and d1 lowers it by one. Leading zeros
// are neither kept nor counted otherwise, so any number of them costs
// nothing.

// Before any digit: a sign (once), a point or the first digit.
const char* takeStart(NumberScanner& scanner, const char* p) {
    const char c = *p;
    if (isDigit(c)) {
        scanner.phase = Phase::Integer;
        return p;  // the digit is taken by the next step
    }
    if (c == '.') {
        scanner.phase = Phase::PointAfterNothing;
    } else if (scanner.phase == Phase::Start && isSign(c)) {
        scanner.phase = Phase::Sign;
        scanner.negative = c == '-';
    } else {
        scanner.phase = Phase::Invalid;
        return p;
    }
    return p + 1;
}

// A run of digits at once, and what follows it: this is where a long
// number spends its time.
const char* takeInteger(NumberScanner& scanner, const char* p, const char* last) {
    const char* end = digitsEnd(p, last);
    const char* significant = skipLeadingZeros(scanner, p, end);
    takeDigits(scanner, significant, end);
    movePosition(scanner, end - significant);
    if (end == last) return end;
    if (*end == '.') {
        scanner.phase = Phase::PointAfterInteger;
    } else if (isExponentMark(*end)) {
        scanner.phase = Phase::Exponent;
    } else {
        scanner.phase = endAt(*end);
        return end;
    }
    return end + 1;
}

// After the point: a run of fraction digits at once, then the exponent
// mark or the end of the number.
const char* takeFraction(NumberScanner& scanner, const char* p, const char* last) {
    const char c = *p;
    if (isDigit(c)) {
        const char* end = digitsEnd(p, last);
        const char* significant = skipLeadingZeros(scanner, p, end);
        movePosition(scanner, p - significant);
        takeDigits(scanner, significant, end);
        scanner.phase = Phase::Fraction;
        return end;
    }
    if (scanner.phase == Phase::PointAfterNothing) {
        scanner.phase = Phase::Invalid;
    } else if (isExponentMark(c)) {
        scanner.phase = Phase::Exponent;
        return p + 1;
    } else {
        scanner.phase = endAt(c);
    }
    return p;
}

// After the exponent mark: its sign (once), then a digit must come.
const char* takeExponentStart(NumberScanner& scanner, const char* p) {
    const char c = *p;
    if (isDigit(c)) {
        scanner.phase = Phase::ExponentDigits;
        return p;  // the digit is taken by the next step
    }
    if (scanner.phase == Phase::Exponent && isSign(c)) {
        scanner.phase = Phase::ExponentSign;
        scanner.negativeExponent = c == '-';
        return p + 1;
    }
    scanner.phase = Phase::Invalid;
    return p;
}

const char* takeExponentDigits(NumberScanner& scanner, const char* p, const char* last) {
    for (; p != last && isDigit(*p); ++p) {
        if (scanner.exponent < exponentLimit) scanner.exponent = scanner.exponent * 10 + (*p - '0');
    }
    if (p != last) scanner.phase = endAt(*p);
    return p;
}

const char* takeStep(NumberScanner& scanner, const char* p, const char* last) {
    switch (scanner.phase) {
    case Phase::Start:
    case Phase::Sign:
        return takeStart(scanner, p);
    case Phase::Integer:
        return takeInteger(scanner, p, last);
    case Phase::PointAfterNothing:
    case Phase::PointAfterInteger:
    case Phase::Fraction:
        return takeFraction(scanner, p, last);
    case Phase::Exponent:
    case Phase::ExponentSign:
        return takeExponentStart(scanner, p);
    case Phase::ExponentDigits:
        return takeExponentDigits(scanner, p, last);
    case Phase::Ended:
    case Phase::Invalid:
        break;
    }
    return p;
}

}  // namespace

bool readBufferedNumber(const char* first, const char* last, double& value, std::size_t& length) {
    if (static_cast<std::size_t>(last - first) >= plainNumberReach && readPlainNumber(first, value, length)) return true;
    // from_chars takes a minus sign but not a plus sign, and it also takes
    // "inf" and "nan": only a digit or a point may come after the sign.
    const char* start = first;
    if (start != last && *start == '+') ++start;
    const char* body = start;
    if (body != last && *body == '-' && start == first) ++body;
    if (body == last || !(isDigit(*body) || *body == '.')) return false;
    double result = 0.0;
    const std::from_chars_result converted = std::from_chars(start, last, result, std::chars_format::general);
    // A number that reaches last may go on; an "e" after it may be the start
    // of an exponent still to come, or make it invalid: the scanner decides.
    if (converted.ec != std::errc{} || converted.ptr == last || !canFollowNumber(*converted.ptr)) return false;
    value = result;
    length = static_cast<std::size_t>(converted.ptr - first);
    return true;
}

void startNumber(NumberScanner& scanner) {
    scanner.phase = Phase::Start;
    scanner.negative = false;
    scanner.negativeExponent = false;
    scanner.nonZeroDropped = false;
    scanner.kept = 0;
    scanner.leadPosition = 0;
    scanner.exponent = 0;
}

std::size_t scanNumberPiece(NumberScanner& scanner, const char* first, const char* last) {
    const char* p = first;
    while (p != last && !numberEnded(scanner)) p = takeStep(scanner, p, last);
    return static_cast<std::size_t>(p - first);
}

bool numberEnded(const NumberScanner& scanner) { return scanner.phase == Phase::Ended || scanner.phase == Phase::Invalid; }

bool finishNumber(NumberScanner& scanner, double& value) {
    switch (scanner.phase) {
    case Phase::Integer:
    case Phase::PointAfterInteger:
    case Phase::Fraction:
    case Phase::ExponentDigits:
    case Phase::Ended:
        break;
    default:
        // Nothing that is a number, or the input ended inside one.
        scanner.phase = Phase::Invalid;
        return false;
    }
    const double zero = scanner.negative ? -0.0 : 0.0;
    if (scanner.kept == 0) {
        value = zero;
        return true;
    }
    const std::int64_t exponent = scanner.negativeExponent ? -scanner.exponent : scanner.exponent;
    const std::int64_t lead = scanner.leadPosition + exponent - 1;
    if (lead > largestLead) return false;
    if (lead < smallestLead) {
        value = zero;
        return true;
    }
    // The digits past the kept ones lie strictly between two of the kept
    // number's neighbours in its last kept place; a 1 one place further
    // stands for them, and no rounding boundary lies between the two.
    std::size_t written = scanner.kept;
    if (scanner.nonZeroDropped) scanner.digits[written++] = '1';
    char* const end = scanner.digits + sizeof scanner.digits;
    char* p = scanner.digits + written;
    *p++ = 'e';
    p = std::to_chars(p, end, lead - static_cast<std::int64_t>(written - 1)).ptr;
    double magnitude = 0.0;
    const std::from_chars_result converted = std::from_chars(scanner.digits, p, magnitude, std::chars_format::general);
    if (converted.ec == std::errc::result_out_of_range) {
        if (lead >= 0) return false;
        value = zero;
        return true;
    }
    if (converted.ec != std::errc{}) return false;
    value = scanner.negative ? -magnitude : magnitude;
    return true;
}
