#pragma once

// Sums of bytes that must not wrap round: a + b, or the largest value when
// that does not fit.

#include <cstdint>
#include <limits>

inline std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::uint64_t>::max() : sum;
}
