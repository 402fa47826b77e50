#include "console/input_reader.h"

#include "console/byte_classes.h"
#include "console/decimal_digit.h"
#include "console/number_parser.h"
#include "console/plain_windows.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr char byteOrderMark[] = "\xef\xbb\xbf";
constexpr std::size_t byteOrderMarkSize = sizeof byteOrderMark - 1;

// Whether the bytes held so far could be the start of a byte-order mark.
bool beginsLikeByteOrderMark(const InputReader& in) {
    const std::size_t held = in.end < byteOrderMarkSize ? in.end : byteOrderMarkSize;
    return std::memcmp(in.buffer, byteOrderMark, held) == 0;
}

// Steps over a byte-order mark at the start of the first chunk. A mark may
// come split over several reads (a pipe, a slow writer), so while the bytes
// so far begin like one, more are read after them.
void skipByteOrderMark(InputReader& in) {
    while (in.end < byteOrderMarkSize && beginsLikeByteOrderMark(in)) {
        const std::size_t got = consoleRead(*in.console, in.buffer + in.end, InputReader::chunkSize - in.end);
        if (got == 0) {
            in.ended = true;
            return;
        }
        in.end += got;
    }
    if (in.end >= byteOrderMarkSize && beginsLikeByteOrderMark(in)) in.begin = byteOrderMarkSize;
}

// Reads the next chunk once every byte of the last one has been used. Every
// read below takes its bytes as it goes (a number through its scanner), so
// nothing of the old chunk needs keeping and the buffer never grows. False
// at the end of the input.
bool fill(InputReader& in) {
    in.begin = in.end = 0;
    while (!in.ended) {
        flushOutput(*in.output);
        const std::size_t got = consoleRead(*in.console, in.buffer, InputReader::chunkSize);
        if (got == 0) {
            in.ended = true;
            return false;
        }
        in.end = got;
        if (in.atStart) {
            in.atStart = false;
            skipByteOrderMark(in);
        }
        if (in.begin < in.end) return true;
        in.begin = in.end = 0;  // the input so far was the mark alone
    }
    return false;
}

// Skips whitespace; false when the input ends first.
bool skipSpace(InputReader& in) {
    for (;;) {
        while (in.begin < in.end && isNumberSpace(in.buffer[in.begin])) ++in.begin;
        if (in.begin < in.end) return true;
        if (!fill(in)) return false;
    }
}

// The next unread byte, reading more when needed; -1 at the end.
int peek(InputReader& in) {
    if (in.begin == in.end && !fill(in)) return -1;
    return static_cast<unsigned char>(in.buffer[in.begin]);
}

// The rest of a refused number's text, up to the whitespace after it, read
// on only while the text kept has room: nothing after that is shown.
void keepRestOfRefused(InputReader& in) {
    while (!in.refused.cut) {
        const char* const from = in.buffer + in.begin;
        const char* const end = in.buffer + in.end;
        const char* p = from;
        while (p != end && !isNumberSpace(*p)) ++p;
        keepTyped(in.refused, from, static_cast<std::size_t>(p - from));
        in.begin = static_cast<std::size_t>(p - in.buffer);
        if (p != end || !fill(in)) return;
    }
}

// A number that goes past the bytes read so far, or that the quick
// conversion leaves undecided: taken through the scanner, chunk by chunk,
// its text kept for the refusal that may name it.
NumberStatus readScannedNumber(InputReader& in, double& value) {
    NumberScanner scanner;
    startNumber(scanner);
    in.refused.size = 0;
    in.refused.cut = false;
    for (;;) {
        const char* const from = in.buffer + in.begin;
        const std::size_t taken = scanNumberPiece(scanner, from, in.buffer + in.end);
        keepTyped(in.refused, from, taken);
        in.begin += taken;
        if (numberEnded(scanner) || !fill(in)) break;
    }
    if (finishNumber(scanner, value)) return NumberStatus::Ok;
    keepRestOfRefused(in);
    return NumberStatus::Invalid;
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

bool resumeReader(InputReader& in, std::uint64_t offset, const char* next) {
    std::uint64_t size = 0;
    std::uint64_t position = 0;
    if (!consoleInputFile(*in.console, size, position)) return false;
    const std::uint64_t held = in.end - in.begin;
    // Only ever after the count: a byte-order mark is no longer skipped.
    in.atStart = false;
    if (offset < position && offset + held >= position) {
        in.begin = in.end - static_cast<std::size_t>(position - offset);
        return true;
    }
    if (!consoleSeekInput(*in.console, next != nullptr ? offset + 1 : offset)) return false;
    in.begin = 0;
    in.end = 0;
    in.ended = next == nullptr;
    if (next != nullptr) {
        in.buffer[0] = *next;
        in.end = 1;
    }
    return true;
}

void dropTypedAhead(InputReader& in) {
    // What the person is shown before the drop (the refusal) does not wait
    // for the next read; the drop then takes only what was typed before it.
    flushOutput(*in.output);
    in.begin = in.end = 0;
    consoleDropTypedAhead(*in.console);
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
    result.endsAtSpace = c < 0 || isNumberSpace(static_cast<char>(c));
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
        // While the buffer holds a whole window, the plain numbers of each
        // at once; from the first that is not plain on, readNumber.
        const char* const end = in.buffer + in.end;
        double* const place = values + k;
        const PlainWindowsScan plain = scanPlainWindows(in.buffer + in.begin, end, end, count - k,
                                                        [place](std::int32_t i, double value) { place[i] = value; });
        k += plain.count;
        in.begin = static_cast<std::size_t>(plain.next - in.buffer);
        if (k == count) break;
        double value = 0.0;
        status = readNumber(in, value);
        if (status != NumberStatus::Ok) break;
        values[k++] = value;
    }
    return k;
}
