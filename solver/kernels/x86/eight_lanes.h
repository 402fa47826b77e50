#pragma once

#include <cstdint>

// The sizes of the eight-lane fused set, Avx512Fma, which the tests' set of
// the same logic over pairs of AVX2 registers (Avx2FmaPairs) keeps too, so
// that its chunks, tails and masks are those of the eight-lane set on every
// processor with AVX2 and FMA.
struct EightLanes {
    static constexpr std::int32_t lanes = 8;
    // Measured on AMD EPYC (Zen 5), one core, n = 2000 and 4000: two rows of
    // twelve vectors each (thirty of the thirty-two registers with the two
    // divisors) 8% faster than of eight, and twelve vectors for a row alone
    // or a sequence as fast as twenty-four or faster (a sequence 5%: its
    // first chunk, which the next sweep waits for, is done sooner).
    static constexpr std::int32_t eliminationVectors = 12;  // 96 entries
    static constexpr std::int32_t pairVectors = 12;         // of each row, 96 entries
    static constexpr std::int32_t divisionVectors = 16;
    static constexpr std::int32_t sequenceVectors = 12;
    // Eight chunks, and six pivot pieces: 3% faster than tiles of 384.
    static constexpr std::int32_t tileColumns = 768;
    // A span's last entries go as one masked vector beside the others (the
    // back substitution 4-6% faster than leaving them to the divider).
    static constexpr bool maskedTails = true;
};
