// Standard input as one stream of values, through a buffer of one chunk:
// the count, the numbers, the refused number's text.

#include "input/input_reader.h"

#include "input/byte_classes.h"
#include "input/decimal_digit.h"
#include "input/full_width.h"
#include "input/number_parser.h"
#include "input/plain_number_loop.h"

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
        in.deliverOutput(in.outputContext);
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

// Makes at least `wanted` unread bytes held, unless the input ends first:
// the unread ones move to the front of the buffer and more are read after
// them. The buffer then still holds the input's bytes up to what the
// console reads next, as the read-ahead expects. True when they are there.
bool holdBytes(InputReader& in, std::size_t wanted) {
    if (in.begin != 0) {
        std::memmove(in.buffer, in.buffer + in.begin, in.end - in.begin);
        in.end -= in.begin;
        in.begin = 0;
    }
    while (in.end < wanted && !in.ended) {
        in.deliverOutput(in.outputContext);
        const std::size_t got = consoleRead(*in.console, in.buffer + in.end, InputReader::chunkSize - in.end);
        if (got == 0) in.ended = true;
        in.end += got;
    }
    return in.end >= wanted;
}

bool isAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// The full-width form at the reader's next byte (one of 0x80 and above),
// reading on while the bytes held may be the start of one; none when the
// input ends first.
FullWidthForm fullWidthAhead(InputReader& in) {
    for (;;) {
        const FullWidthForm form = fullWidthAt(in.buffer + in.begin, in.buffer + in.end);
        if (!form.cutShort) return form;
        if (!holdBytes(in, in.end - in.begin + 1)) return {};
    }
}

// Steps over the ideographic space at the reader's next byte (one of 0x80
// and above), if one stands there.
bool skipIdeographicSpace(InputReader& in) {
    const FullWidthForm form = fullWidthAhead(in);
    if (form.ascii != ' ') return false;
    in.begin += form.length;
    return true;
}

// Skips whitespace, the ideographic space included; false when the input
// ends first.
bool skipSpace(InputReader& in) {
    for (;;) {
        while (in.begin < in.end && isNumberSpace(in.buffer[in.begin])) ++in.begin;
        if (in.begin < in.end) {
            if (isAscii(in.buffer[in.begin]) || !skipIdeographicSpace(in)) return true;
        } else if (!fill(in)) {
            return false;
        }
    }
}

// The next unread character as a number's character, reading more when
// needed: an ASCII byte as it is, a full-width form as its ASCII form, any
// other byte as it is; length is its bytes. -1 at the end.
int peekCharacter(InputReader& in, std::size_t& length) {
    length = 1;
    if (in.begin == in.end && !fill(in)) return -1;
    const char c = in.buffer[in.begin];
    if (isAscii(c)) return c;
    const FullWidthForm form = fullWidthAhead(in);
    if (form.length == 0) return static_cast<unsigned char>(c);
    length = form.length;
    return form.ascii;
}

// Hands the scanner the character at the reader's next byte (one of 0x80
// and above): a full-width form as its ASCII form, any other byte as it is
// (no number goes on with it). Returns the bytes taken: the character's,
// or none once the number has ended before it.
std::size_t scanWideCharacter(InputReader& in, NumberScanner& scanner) {
    const FullWidthForm form = fullWidthAhead(in);
    const char c = form.length != 0 ? form.ascii : in.buffer[in.begin];
    if (scanNumberPiece(scanner, &c, &c + 1) == 0) return 0;
    return form.length != 0 ? form.length : 1;
}

// The rest of a refused number's text, up to the whitespace after it (the
// ideographic space too), read on only while the text kept has room:
// nothing after that is shown.
void keepRestOfRefused(InputReader& in) {
    while (!in.refused.cut) {
        std::size_t length = 1;
        const int c = peekCharacter(in, length);
        if (c < 0 || (c < 0x80 && isNumberSpace(static_cast<char>(c)))) return;
        keepTyped(in.refused, in.buffer + in.begin, length);
        in.begin += length;
    }
}

// Hands the scanner the bytes held from the reader's next one (which is
// ASCII) and returns how many it took. The scanner refuses a byte of 0x80
// or above, but one may begin a full-width character that goes on with
// the number: then the bytes before it are taken again from where the
// scanner stood, so that it stands just before that byte, not refused. A
// number of ASCII bytes alone is scanned once.
std::size_t scanAsciiBytes(InputReader& in, NumberScanner& scanner) {
    const char* const from = in.buffer + in.begin;
    const char* const last = in.buffer + in.end;
    const NumberScanner before = scanner;
    const std::size_t taken = scanNumberPiece(scanner, from, last);
    if (scanner.phase != NumberScanner::Phase::Invalid || from + taken == last || isAscii(from[taken])) return taken;
    scanner = before;
    return scanNumberPiece(scanner, from, from + taken);
}

// A number that goes past the bytes read so far, or that the quick
// conversion leaves undecided (an exponent, many digits, full-width
// characters): taken through the scanner piece by piece, the ASCII bytes as
// they stand and every other character on its own, and its text kept for
// the refusal that may name it.
NumberStatus readScannedNumber(InputReader& in, double& value) {
    NumberScanner scanner;
    startNumber(scanner);
    in.refused.size = 0;
    in.refused.cut = false;
    while (in.begin < in.end || fill(in)) {
        std::size_t taken = 0;
        if (isAscii(in.buffer[in.begin])) {
            taken = scanAsciiBytes(in, scanner);
        } else {
            taken = scanWideCharacter(in, scanner);
        }
        keepTyped(in.refused, in.buffer + in.begin, taken);
        in.begin += taken;
        if (numberEnded(scanner)) break;
    }
    if (finishNumber(scanner, value)) return NumberStatus::Ok;
    keepRestOfRefused(in);
    return NumberStatus::Invalid;
}

}  // namespace

bool openReader(InputReader& in, Console& console, void (*deliverOutput)(void* context), void* context) {
    in = InputReader{};
    in.console = &console;
    in.deliverOutput = deliverOutput;
    in.outputContext = context;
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
    in.deliverOutput(in.outputContext);
    in.begin = in.end = 0;
    consoleDropTypedAhead(*in.console);
}

CountRead readCount(InputReader& in) {
    CountRead result;
    if (!skipSpace(in)) return result;
    bool negative = false;
    std::size_t length = 1;
    int c = peekCharacter(in, length);
    if (c == '+' || c == '-') {
        negative = c == '-';
        in.begin += length;
        c = peekCharacter(in, length);
    }
    if (c < 0 || !isDigit(static_cast<char>(c))) return result;
    constexpr std::int64_t largest = std::numeric_limits<std::int32_t>::max();
    std::int64_t magnitude = 0;
    while (c >= 0 && isDigit(static_cast<char>(c))) {
        magnitude = magnitude * 10 + (c - '0');
        in.begin += length;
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
        c = peekCharacter(in, length);
    }
    result.status = CountStatus::Value;
    result.value = static_cast<std::int32_t>(magnitude);
    result.endsAtSpace = c < 0 || (c < 0x80 && isNumberSpace(static_cast<char>(c)));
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
        // The numbers the buffer holds whole, in the quick loop; the one it
        // stops at, and what may come after it, through readNumber.
        const char* const end = in.buffer + in.end;
        double* const place = values + k;
        const NumberRun quick = readNumberRun(in.buffer + in.begin, end, end, count - k,
                                                    [place](std::int64_t i, double value) { place[i] = value; });
        k += static_cast<std::int32_t>(quick.count);
        in.begin = static_cast<std::size_t>(quick.next - in.buffer);
        if (k == count) break;
        double value = 0.0;
        status = readNumber(in, value);
        if (status != NumberStatus::Ok) break;
        values[k++] = value;
    }
    return k;
}
