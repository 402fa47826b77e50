#pragma once

// The readers' hot loop, written once for the stream reader and the file
// reader: the plain numbers of a buffer read a whole window at a time
// (scanPlainNumbers), then converted (plainDigitsValue), window after
// window for as long as each begins with one, and the numbers between that
// readBufferedNumber takes in one step. It is inline and always inlined,
// the one call of each reader turned into its own loop, with the place of
// the next value kept in a register. What neither takes is each reader's
// own to read, through the scanner.

#include "input/byte_classes.h"
#include "input/number_parser.h"
#include "input/plain_number.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

// What a run of numbers read at once did.
struct NumberRun {
    const char* next = nullptr;   // where the reader goes on
    const char* after = nullptr;  // just after the last number taken; null when none was
    std::int64_t count = 0;       // numbers taken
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
[[gnu::always_inline]] inline NumberRun scanNumberRun(const char* from, const char* textEnd,
                                                                 const char* readableEnd, std::int32_t wanted,
                                                                 Store store) {
    NumberRun scan;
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

// Reads numbers from `from` (where a value may begin) on, as reading them
// one at a time would give them, for as long as each is plain (whole
// windows before textEnd and their reach before readableEnd, as
// scanNumberRun reads them) or one that readBufferedNumber takes before
// textEnd, the whitespace between skipped; hands each value to
// store(i, value) in order, at most `wanted` of them, and a store of
// nullptr only counts. Stops after `wanted`, at the end of the text (next
// is then textEnd), and at a value neither takes (next is then its first
// byte).
template <typename Store>
[[gnu::always_inline]] inline NumberRun readNumberRun(const char* from, const char* textEnd,
                                                            const char* readableEnd, std::int64_t wanted,
                                                            Store store) {
    constexpr bool counting = std::is_same_v<Store, std::nullptr_t>;
    NumberRun quick;
    const char* p = from;
    while (quick.count < wanted) {
        constexpr std::int64_t most = std::numeric_limits<std::int32_t>::max();
        const std::int64_t left = wanted - quick.count;
        const auto runWanted = static_cast<std::int32_t>(left < most ? left : most);
        NumberRun plain;
        if constexpr (counting) {
            plain = scanNumberRun(p, textEnd, readableEnd, runWanted, nullptr);
        } else {
            const std::int64_t base = quick.count;
            plain = scanNumberRun(p, textEnd, readableEnd, runWanted,
                                 [&store, base](std::int32_t i, double value) { store(base + i, value); });
        }
        p = plain.next;
        if (plain.count > 0) {
            quick.count += plain.count;
            quick.after = plain.after;
            if (quick.count == wanted) break;
        }
        while (p != textEnd && isNumberSpace(*p)) ++p;
        double value = 0.0;
        std::size_t length = 0;
        if (p == textEnd || !readBufferedNumber(p, textEnd, value, length)) break;
        p += length;
        if constexpr (!counting) store(quick.count, value);
        quick.after = p;
        ++quick.count;
    }
    quick.next = p;
    return quick;
}
