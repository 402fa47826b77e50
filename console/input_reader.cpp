#include "console/input_reader.h"

#include "console/decimal_digit.h"
#include "console/number_parser.h"
#include "console/plain_number.h"

#include <cstdlib>
#include <limits>

namespace {

// Reads the next chunk once every byte of the last one has been used. Every
// read below takes its bytes as it goes (a number through its scanner), so
// nothing of the old chunk needs keeping and the buffer never grows. False
// at the end of the input.
bool fill(InputReader& in) {
    in.begin = in.end = 0;
    if (in.ended) return false;
    flushOutput(*in.output);
    const std::size_t got = consoleRead(*in.console, in.buffer, InputReader::chunkSize);
    if (got == 0) {
        in.ended = true;
        return false;
    }
    in.end = got;
    return true;
}

bool isSpace(char c) { return isSpaceByte(c); }

// Skips whitespace; false when the input ends first.
bool skipSpace(InputReader& in) {
    for (;;) {
        while (in.begin < in.end && isSpace(in.buffer[in.begin])) ++in.begin;
        if (in.begin < in.end) return true;
        if (!fill(in)) return false;
    }
}

// The next unread byte, reading more when needed; -1 at the end.
int peek(InputReader& in) {
    if (in.begin == in.end && !fill(in)) return -1;
    return static_cast<unsigned char>(in.buffer[in.begin]);
}

// A number that goes past the bytes read so far, or that the quick
// conversion leaves undecided: taken through the scanner, chunk by chunk.
NumberStatus readScannedNumber(InputReader& in, double& value) {
    NumberScanner scanner;
    startNumber(scanner);
    for (;;) {
        in.begin += scanNumberPiece(scanner, in.buffer + in.begin, in.buffer + in.end);
        if (numberEnded(scanner) || !fill(in)) break;
    }
    return finishNumber(scanner, value) ? NumberStatus::Ok : NumberStatus::Invalid;
}

}  // namespace

bool openReader(InputReader& in, Console& console, OutputWriter& output) {
    in = InputReader{};
    in.console = &console;
    in.output = &output;
    in.buffer = static_cast<char*>(std::malloc(InputReader::chunkSize));
    return in.buffer != nullptr;
}

void closeReader(InputReader& in) {
    std::free(in.buffer);
    in = InputReader{};
}

CountRead readCount(InputReader& in) {
    CountRead result;
    if (!skipSpace(in)) return result;
    bool negative = false;
    int c = peek(in);
    if (c == '+' || c == '-') {
        negative = c == '-';
        ++in.begin;
        c = peek(in);
    }
    if (c < 0 || !isDigit(static_cast<char>(c))) return result;
    constexpr std::int64_t largest = std::numeric_limits<std::int32_t>::max();
    std::int64_t magnitude = 0;
    while (c >= 0 && isDigit(static_cast<char>(c))) {
        magnitude = magnitude * 10 + (c - '0');
        ++in.begin;
        // Zero before the sign: "-0" and "-000" are the integer 0, as "%d"
        // reads them, and 0 has a refusal of its own ("cannot be zero"). A
        // count is negative only once a non-zero digit follows the minus,
        // and then no later digit can change that, so the read stops there.
        if (negative && magnitude != 0) {
            result.status = CountStatus::Negative;
            return result;
        }
        if (magnitude > largest) {
            result.status = CountStatus::TooLarge;
            return result;
        }
        c = peek(in);
    }
    result.status = CountStatus::Value;
    result.value = static_cast<std::int32_t>(magnitude);
    return result;
}

NumberStatus readNumber(InputReader& in, double& value) {
    if (!skipSpace(in)) return NumberStatus::Ended;
    std::size_t length = 0;
    if (readBufferedNumber(in.buffer + in.begin, in.buffer + in.end, value, length)) {
        in.begin += length;
        return NumberStatus::Ok;
    }
    return readScannedNumber(in, value);
}

std::int32_t readNumbers(InputReader& in, double* values, std::int32_t count, NumberStatus& status) {
    status = NumberStatus::Ok;
    std::int32_t k = 0;
    while (k < count) {
        // While the buffer holds a whole window: the plain numbers of each
        // window found at once and then converted, their place kept in a
        // register.
        if (in.end - in.begin >= plainWindowReach) {
            constexpr std::int32_t most = static_cast<std::int32_t>(plainWindow / 2);
            PlainDigits found[most];
            const char* p = in.buffer + in.begin;
            const char* const last = in.buffer + (in.end - plainWindowReach);
            while (k < count && p <= last) {
                std::size_t taken = 0;
                const std::int32_t got = scanPlainNumbers(p, count - k < most ? count - k : most, found, taken);
                for (std::int32_t i = 0; i < got; ++i) values[k + i] = plainDigitsValue(found[i]);
                k += got;
                p += taken;
                // Nothing plain at the start of the window: the next number
                // is for readNumber.
                if (got == 0 && taken < plainWindow) break;
            }
            in.begin = static_cast<std::size_t>(p - in.buffer);
            if (k == count) break;
        }
        double value = 0.0;
        status = readNumber(in, value);
        if (status != NumberStatus::Ok) break;
        values[k++] = value;
    }
    return k;
}
