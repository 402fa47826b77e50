#pragma once

#include "input/plain_number.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The readers' hot loop, written once for the stream reader and the file
// reader: the plain numbers of a buffer read a whole window at a time
// (scanPlainNumbers), then converted (plainDigitsValue), window after
// window for as long as each begins with one. It is inline and always
// inlined, the one call of each reader turned into its own loop, with the
// place of the next value kept in a register.

// What scanPlainRun did.
struct PlainRun {
    const char* next = nullptr;   // where the reader goes on
    const char* after = nullptr;  // just after the last number taken; null when none was
    std::int32_t count = 0;       // numbers taken
};

// Reads plain numbers from `from` (where a value may begin) on, a window at
// a time while the window lies before textEnd and its reach
// (plainWindowReach bytes) before readableEnd, and hands each value to
// store(i, value) in order, i counting from 0; at most `wanted` of them. A
// store of nullptr only counts: nothing is converted. Stops at the first
// window that holds no plain number after its leading whitespace (it then
// stands at the first byte that is not whitespace), after `wanted`
// numbers, and where no further window fits; next is then at whitespace or
// at the first byte of a value, and what lies from there on is for
// readBufferedNumber and the scanner (number_parser.h). The numbers and
// values are those that reading from `from` one number at a time would
// give.
template <typename Store>
[[gnu::always_inline]] inline PlainRun scanPlainRun(const char* from, const char* textEnd,
                                                                 const char* readableEnd, std::int32_t wanted,
                                                                 Store store) {
    PlainRun scan;
    scan.next = from;
    // The last place a window may start: a window ends inside the text and
    // its reach inside the bytes read.
    const std::ptrdiff_t inText = (textEnd - from) - static_cast<std::ptrdiff_t>(plainWindow);
    const std::ptrdiff_t inReach = (readableEnd - from) - static_cast<std::ptrdiff_t>(plainWindowReach);
    const std::ptrdiff_t room = inText < inReach ? inText : inReach;
    if (room < 0) return scan;
    const char* const last = from + room;
    constexpr std::int32_t most = static_cast<std::int32_t>(plainWindow / 2);
    PlainDigits found[most];
    const char* p = from;
    std::int32_t count = 0;
    while (count < wanted && p <= last) {
        std::size_t taken = 0;
        const std::int32_t want = wanted - count < most ? wanted - count : most;
        const std::int32_t got = scanPlainNumbers(p, want, found, taken);
        if constexpr (!std::is_same_v<Store, std::nullptr_t>) {
            for (std::int32_t i = 0; i < got; ++i) store(count + i, plainDigitsValue(found[i]));
        }
        count += got;
        p += taken;
        if (got > 0) {
            scan.after = p;
        } else if (taken < plainWindow) {
            break;  // something that is not plain begins here
        }
    }
    scan.next = p;
    scan.count = count;
    return scan;
}
