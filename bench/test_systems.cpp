/*
 * Fills one row-major array from a single seeded engine, row by row, with a final shuffle for one
 * kind, so reordering or adding draws changes the system a seed gives.
 */
#include "test_systems.h"

#include <cmath>
#include <random>
#include <utility>

std::vector<double> makeSystem(SystemKind kind, std::int32_t n, std::uint64_t seed) {
    std::mt19937_64 engine(seed);
    auto value = [&] {
        // A multiple of 1e-6 in [-10, 10), never exactly 0.
        const auto micro = static_cast<std::int64_t>(engine() % 20000000) - 10000000;
        // Zero becomes 1e-6, so an entry that is drawn can't be mistaken for an empty one.
        return static_cast<double>(micro == 0 ? 1 : micro) / 1e6;
    };
    const auto width = static_cast<std::size_t>(n) + 1;
    std::vector<double> a(static_cast<std::size_t>(n) * width, 0.0);
    for (std::int32_t r = 0; r < n; ++r) {
        double* row = a.data() + static_cast<std::size_t>(r) * width;
        switch (kind) {
            case SystemKind::Random:
                for (std::int32_t c = 0; c <= n; ++c) row[c] = value();
                break;
            case SystemKind::AntiDiagonal:
                // With n = 3, row 0 fills column 2 and row 2 fills column 0.
                row[n - 1 - r] = value();
                row[n] = value();
                break;
            case SystemKind::Permuted:
                // Starting at the diagonal keeps all pivots of the triangle non-zero, so the
                // system has one solution.
                for (std::int32_t c = r; c <= n; ++c) row[c] = value();
                break;
        }
    }
    if (kind == SystemKind::Permuted) {
        // Fisher-Yates from the last row up; other may equal r, which leaves that row in place.
        for (std::int32_t r = n - 1; r > 0; --r) {
            const auto other = static_cast<std::int32_t>(engine() % static_cast<std::uint64_t>(r + 1));
            for (std::size_t c = 0; c < width; ++c) {
                std::swap(a[static_cast<std::size_t>(r) * width + c], a[static_cast<std::size_t>(other) * width + c]);
            }
        }
    }
    return a;
}
