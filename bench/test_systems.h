#pragma once

#include <cstdint>
#include <vector>

// Systems for the benchmarks, n rows of n+1 values, row-major, seeded.
enum class SystemKind {
    Random,        // dense, values in [-10, 10) with six decimals, as a file would give them
    AntiDiagonal,  // one non-zero per row, on the anti-diagonal: a rotation at every pivot
    Permuted,      // a dense upper triangle with its rows shuffled: rotations and eliminations
};

std::vector<double> makeSystem(SystemKind kind, std::int32_t n, std::uint64_t seed);
