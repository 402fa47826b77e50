#include "input_reader.h"

#include "number_parser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Makes room for at least one more chunk after the unread bytes, moving them
// to the front and growing the buffer when they fill it. The unread bytes are
// at most one number that readNumber cuts off past maxTokenLength, so the
// buffer never needs to grow beyond twice that; false when it would, or when
// memory runs out.
bool makeRoom(InputReader& in) {
    if (in.begin > 0) {
        std::memmove(in.buffer, in.buffer + in.begin, in.end - in.begin);
        in.end -= in.begin;
        in.begin = 0;
    }
    if (in.capacity - in.end >= InputReader::chunkSize) return true;
    if (in.capacity >= 2 * InputReader::maxTokenLength) return false;
    const std::size_t grown = in.capacity * 2;
    char* bigger = static_cast<char*>(std::realloc(in.buffer, grown));
    if (bigger == nullptr) return false;
    in.buffer = bigger;
    in.capacity = grown;
    return true;
}

// Reads more input after the unread bytes. False at the end of the input,
// or when no room can be made.
bool fill(InputReader& in) {
    if (in.ended) return false;
    if (!makeRoom(in)) return false;
    flushOutput(*in.output);
    const std::size_t got = in.console->readInput(in.console->state, in.buffer + in.end, in.capacity - in.end);
    if (got == 0) {
        in.ended = true;
        return false;
    }
    in.end += got;
    return true;
}

// Skips whitespace; false when the input ends first.
bool skipSpace(InputReader& in) {
    for (;;) {
        while (in.begin < in.end && isSpace(in.buffer[in.begin])) ++in.begin;
        if (in.begin < in.end) return true;
        in.begin = in.end = 0;
        if (!fill(in)) return false;
    }
}

// The next unread byte, reading more when needed; -1 at the end.
int peek(InputReader& in) {
    if (in.begin == in.end && !fill(in)) return -1;
    return static_cast<unsigned char>(in.buffer[in.begin]);
}

}  // namespace

bool openReader(InputReader& in, Console& console, OutputWriter& output) {
    in = InputReader{};
    in.console = &console;
    in.output = &output;
    in.buffer = static_cast<char*>(std::malloc(InputReader::chunkSize));
    if (in.buffer == nullptr) return false;
    in.capacity = InputReader::chunkSize;
    return true;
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
    // Digits are consumed however many there are; the value saturates just
    // past the 32-bit range, which is all that must be told apart.
    constexpr long long limit = static_cast<long long>(std::numeric_limits<std::int32_t>::max()) + 1;
    long long magnitude = 0;
    while (c >= 0 && isDigit(static_cast<char>(c))) {
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > limit) magnitude = limit;
        ++in.begin;
        c = peek(in);
    }
    if (magnitude == 0) {
        result.status = CountStatus::Value;
    } else if (negative) {
        result.status = CountStatus::Negative;
    } else if (magnitude >= limit) {
        result.status = CountStatus::TooLarge;
    } else {
        result.status = CountStatus::Value;
        result.value = static_cast<std::int32_t>(magnitude);
    }
    return result;
}

NumberStatus readNumber(InputReader& in, double& value) {
    if (!skipSpace(in)) return NumberStatus::Ended;
    NumberScan scan = scanNumber(in.buffer + in.begin, in.buffer + in.end);
    // The number may go on past what has been read so far: read on until it
    // ends, the input ends, or it is longer than any sane number. The limit
    // is on the number itself, so the answer does not depend on how much
    // each read happens to deliver.
    while (scan.mayContinue && !in.ended && scan.length <= InputReader::maxTokenLength) {
        const std::size_t scanned = in.end - in.begin;
        if (!fill(in)) {
            if (!in.ended) return NumberStatus::Invalid;
            break;
        }
        // Wherever a number can still grow, digits extend it: when only
        // digits came, the whole text read is the number so far, and a long
        // number arriving in small reads is not scanned again after each.
        char* fresh = in.buffer + in.begin + scanned;
        if (std::all_of(fresh, in.buffer + in.end, isDigit)) {
            scan.length = in.end - in.begin;
            continue;
        }
        scan = scanNumber(in.buffer + in.begin, in.buffer + in.end);
    }
    if (scan.length == 0 || scan.length > InputReader::maxTokenLength) return NumberStatus::Invalid;
    if (!convertNumber(in.buffer + in.begin, scan.length, value)) return NumberStatus::Invalid;
    in.begin += scan.length;
    return NumberStatus::Ok;
}
