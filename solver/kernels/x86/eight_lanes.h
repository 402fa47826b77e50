#pragma once

#include <cstdint>

// The sizes of the eight-lane fused set, Avx512Fma, which the tests' set of
// the same logic over pairs of AVX2 registers (Avx2FmaPairs) keeps too, so
// that its chunks, tails and masks are those of the eight-lane set on every
// processor with AVX2 and FMA.
struct EightLanes {
    static constexpr std::int32_t lanes = 8;
    // Two rows of twelve vectors each: thirty of the thirty-two registers
    // with their two divisors, and faster than pairs of eight. A row alone
    // and a sequence do as well with twelve as with twenty-four (a sequence
    // better: its first chunk, which the next sweep of back substitution
    // waits for, is done sooner); fewer lose. (docs/kernel-sets.md has the
    // measurements.)
    static constexpr std::int32_t eliminationVectors = 12;  // 96 entries
    static constexpr std::int32_t pairVectors = 12;         // of each row, 96 entries
    static constexpr std::int32_t divisionVectors = 16;
    static constexpr std::int32_t sequenceVectors = 12;
    // A sequence's entries left after its whole chunks join the last one up
    // to nineteen vectors (twenty-two registers with a divisor's two and a
    // temporary), so that no chunk has fewer than eight chains: fewer wait
    // on the division's latency.
    static constexpr std::int32_t sequenceRestVectors = 19;
    // Eight chunks and six pivot pieces: faster than tiles of 384.
    static constexpr std::int32_t tileColumns = 768;
    // A span's last entries go as one masked vector beside the others,
    // which the back substitution's short spans gain most from.
    static constexpr bool maskedTails = true;
};
