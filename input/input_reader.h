#pragma once

#include "input/typed_text.h"
#include "platform/console.h"

#include <cstddef>
#include <cstdint>

// Standard input as one stream of whitespace-separated values, read through
// a buffer of a fixed size: however long a number or a run of whitespace is,
// the reader holds no more than one chunk of the input. Before it waits for
// more input it delivers the pending output, so every prompt is on the
// screen when the read blocks. A UTF-8 byte-order mark (EF BB BF) as the
// very first bytes of the input, as some editors begin every text file
// with, is no part of the stream; anywhere else its bytes are read as they
// are.
struct InputReader {
    static constexpr std::size_t chunkSize = std::size_t{1} << 16;
    Console* console = nullptr;
    // Delivers the output pending (deliverOutput(outputContext)); called
    // before every read that may wait.
    void (*deliverOutput)(void* context) = nullptr;
    void* outputContext = nullptr;
    char* buffer = nullptr;  // chunkSize bytes
    std::size_t begin = 0;   // first unread byte
    std::size_t end = 0;     // one past the last byte read
    bool ended = false;      // the input has reached its end
    bool atStart = true;     // nothing has been read yet
    // The text of the last number refused (readNumber's Invalid): from its
    // first byte up to the whitespace after it, as it stands in the input.
    TypedText refused;
};

enum class CountStatus {
    Value,     // value holds the integer read
    NoInteger, // no integer could be read; value is 0
    Negative,  // a negative integer
    TooLarge,  // beyond a signed 32-bit integer
};

struct CountRead {
    CountStatus status = CountStatus::NoInteger;
    std::int32_t value = 0;
    // With Value: the digits are followed by whitespace or the end of the
    // input, not by something else that goes on the same value ("2.5",
    // "1e3", "3x").
    bool endsAtSpace = false;
};

enum class NumberStatus {
    Ok,
    Invalid,  // something that is not a number stands where one is due
    Ended,    // the input ended before the number
};

// Opens a reader of the console's input that calls deliverOutput(context)
// before every read that may wait. Returns false when the reader's buffer
// cannot be obtained.
bool openReader(InputReader& in, Console& console, void (*deliverOutput)(void* context), void* context);
void closeReader(InputReader& in);

// Makes the reader go on from offset of its input, a regular file that the
// console also reads at any offset (consoleInputFile), as a reader that has
// taken every byte before offset and looked at the one there: next, that
// byte as it was read, is the first the reader gives, and the console's
// input goes on after it; with next null the input was seen to end at
// offset, and the reader is at its end. An offset among the bytes the
// buffer holds moves the reader to it there, reading nothing again: the
// file may have changed since. False, the reader left as it was, when the
// console cannot tell its position or move its input.
bool resumeReader(InputReader& in, std::uint64_t offset, const char* next);

// Delivers the pending output, then drops every byte the reader holds
// unread and has the console drop what was typed ahead
// (consoleDropTypedAhead), so that the next read takes what is typed from
// now on. After the end of the input the input stays ended.
void dropTypedAhead(InputReader& in);

// Reads one decimal integer as "%d" does: skips whitespace, then takes an
// optional sign and the digits that follow; whatever comes after the digits
// stays for the next read. A sign without a digit after it is NoInteger.
// The read stops as soon as the digits decide the answer: at the first
// non-zero digit of a negative count, and at the digit that takes a count
// past the 32-bit range; the digits after it are left unread, so a count
// that never ends is still answered. Leading zeros may be as many as the
// input holds. After a Value the byte after the digits has been looked at,
// and endsAtSpace tells what it is.
CountRead readCount(InputReader& in);

// Skips whitespace and reads one number, by the notation and the rules of
// where a number ends in number_parser.h: Ok with its value, correctly
// rounded whatever its length; Invalid when what stands there is not a
// valid number or is beyond the range of a double; Ended when the input ends
// before anything but whitespace. After Ok the byte that ended the number (a
// sign or a point may begin the next one) stays for the next read. After
// Invalid the reader has kept the number's text in `refused` (reading on
// to the whitespace after it, or as far as there is room) and stands
// after what it kept. The outcome does not depend on how the input arrives
// in reads.
NumberStatus readNumber(InputReader& in, double& value);

// Reads count numbers into values[0], values[1], ... exactly as that many
// calls of readNumber would, and returns how many of them were Ok; status
// is Ok when all were, and otherwise the status of the first that was not,
// whose place in values is left as it was. Numbers in the buffer are read
// in one loop, so this is the fast way to read a row.
std::int32_t readNumbers(InputReader& in, double* values, std::int32_t count, NumberStatus& status);
