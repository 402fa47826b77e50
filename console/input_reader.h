#pragma once

#include "console.h"
#include "output_writer.h"

#include <cstddef>
#include <cstdint>

// Standard input as one stream of whitespace-separated values, read through
// a buffer. Before it waits for more input it delivers the pending output,
// so every prompt is on the screen when the read blocks.
struct InputReader {
    // A number longer than this is refused rather than buffered without limit.
    static constexpr std::size_t maxTokenLength = std::size_t{1} << 22;
    static constexpr std::size_t chunkSize = std::size_t{1} << 16;
    Console* console = nullptr;
    OutputWriter* output = nullptr;
    char* buffer = nullptr;
    std::size_t capacity = 0;
    std::size_t begin = 0;  // first unread byte
    std::size_t end = 0;    // one past the last byte read
    bool ended = false;     // the input has reached its end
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
};

enum class NumberStatus {
    Ok,
    Invalid,  // something that is not a number stands where one is due
    Ended,    // the input ended before the number
};

// Returns false when the reader's buffer cannot be obtained.
bool openReader(InputReader& in, Console& console, OutputWriter& output);
void closeReader(InputReader& in);

// Reads one decimal integer as "%d" does: skips whitespace, then takes an
// optional sign and the digits that follow.
CountRead readCount(InputReader& in);

// Skips whitespace and reads the longest prefix that is a decimal number;
// the rest stays for the next read.
NumberStatus readNumber(InputReader& in, double& value);
