#pragma once

#include <cstdint>

// The sizes of the eight-lane fused set, Avx512Fma, which the tests' set of
// the same logic over pairs of AVX2 registers (Avx2FmaPairs) keeps too, so
// that its chunks, tails and masks are those of the eight-lane set on every
// processor with AVX2 and FMA.
struct EightLanes {
    static constexpr std::int32_t lanes = 8;
    // Thirty-two registers: twenty-four chains, the divisor's three vectors
    // and temporaries fit without spilling.
    static constexpr std::int32_t eliminationVectors = 24;  // 192 entries
    static constexpr std::int32_t pairVectors = 8;          // of each row, 64 entries
    static constexpr std::int32_t divisionVectors = 16;
    static constexpr std::int32_t sequenceVectors = 24;
    static constexpr std::int32_t tileColumns = 384;  // two chunks
    // A span's last entries go as one masked vector beside the others.
    static constexpr bool maskedTails = true;
};
