#pragma once

#include "solver/kernels/row_kernels.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// The loops of the kernel sets that divide with the divider, written once
// for a vector type V of W doubles (or double itself) and instantiated
// inside functions compiled for one instruction set each
// (NALVEX_DEFINE_LOOP_KERNELS); the sets that divide otherwise fall back on
// them too.
// GCC's vector types divide and subtract lane by lane with the instruction
// of that set, so a lane's result is the scalar result bit for bit (NaN
// propagation included). Four vectors are kept in flight so that the divider
// never waits for the latency of one chain.

namespace rowkernels {

// The tiles of the sets that divide with the divider: 384 columns, a whole
// number of their chunks of four vectors, as of the pivot pieces.
constexpr std::int32_t loopTileColumns = 384;

template <typename V>
[[gnu::always_inline]] inline void load(V& value, const double* from) {
    std::memcpy(&value, from, sizeof value);
}

template <typename V>
[[gnu::always_inline]] inline void store(double* to, const V& value) {
    std::memcpy(to, &value, sizeof value);
}

template <typename V>
[[gnu::always_inline]] inline void eliminateLoop(double* row, std::int32_t first, std::int32_t last,
                                                 const EliminationStep* steps, std::int32_t stepCount,
                                                 bool divideAfter, double divisor) {
    constexpr std::int32_t w = sizeof(V) / sizeof(double);
    std::int32_t k = first;
    for (; k + 4 * w <= last; k += 4 * w) {
        V x0, x1, x2, x3;
        load(x0, row + k);
        load(x1, row + k + w);
        load(x2, row + k + 2 * w);
        load(x3, row + k + 3 * w);
        for (std::int32_t s = 0; s < stepCount; ++s) {
            const double q = steps[s].divisor;
            const double* pivot = steps[s].pivotRow + k;
            V p0, p1, p2, p3;
            load(p0, pivot);
            load(p1, pivot + w);
            load(p2, pivot + 2 * w);
            load(p3, pivot + 3 * w);
            x0 = x0 / q - p0;
            x1 = x1 / q - p1;
            x2 = x2 / q - p2;
            x3 = x3 / q - p3;
        }
        if (divideAfter) {
            x0 = x0 / divisor;
            x1 = x1 / divisor;
            x2 = x2 / divisor;
            x3 = x3 / divisor;
        }
        store(row + k, x0);
        store(row + k + w, x1);
        store(row + k + 2 * w, x2);
        store(row + k + 3 * w, x3);
    }
    for (; k + w <= last; k += w) {
        V x;
        load(x, row + k);
        for (std::int32_t s = 0; s < stepCount; ++s) {
            V p;
            load(p, steps[s].pivotRow + k);
            x = x / steps[s].divisor - p;
        }
        if (divideAfter) x = x / divisor;
        store(row + k, x);
    }
    for (; k < last; ++k) {
        double x = row[k];
        for (std::int32_t s = 0; s < stepCount; ++s) x = x / steps[s].divisor - steps[s].pivotRow[k];
        if (divideAfter) x = x / divisor;
        row[k] = x;
    }
}

// Walks from the top of the span down (back substitution reads the entry
// just below the span's end next, so it is ready first), each entry through
// the whole sequence of divisors in order.
template <typename V>
[[gnu::always_inline]] inline void divideSequenceLoop(double* row, std::int32_t first, std::int32_t last,
                                                      const double* divisors, std::int32_t count) {
    constexpr std::int32_t w = sizeof(V) / sizeof(double);
    std::int32_t k = last;
    for (; k - 4 * w >= first; k -= 4 * w) {
        V x0, x1, x2, x3;
        load(x0, row + k - w);
        load(x1, row + k - 2 * w);
        load(x2, row + k - 3 * w);
        load(x3, row + k - 4 * w);
        for (std::int32_t s = 0; s < count; ++s) {
            const double d = divisors[s];
            x0 = x0 / d;
            x1 = x1 / d;
            x2 = x2 / d;
            x3 = x3 / d;
        }
        store(row + k - w, x0);
        store(row + k - 2 * w, x1);
        store(row + k - 3 * w, x2);
        store(row + k - 4 * w, x3);
    }
    for (; k - w >= first; k -= w) {
        V x;
        load(x, row + k - w);
        for (std::int32_t s = 0; s < count; ++s) x = x / divisors[s];
        store(row + k - w, x);
    }
    for (; k > first; --k) {
        double x = row[k - 1];
        for (std::int32_t s = 0; s < count; ++s) x = x / divisors[s];
        row[k - 1] = x;
    }
}

// Each step divides every lane by that lane's own q, where the other loops
// divide a whole vector by one divisor. A lane whose q is zero keeps its
// entries: it divides by 1 instead, and its results are not kept.
template <typename V>
[[gnu::always_inline]] inline bool eliminateRowsInColumnsLoop(double* block, std::int32_t width,
                                                              const double* const* pivotRows,
                                                              std::uint64_t& used) {
    constexpr std::int32_t w = sizeof(V) / sizeof(double);
    std::uint64_t steps = 0;
    for (std::int32_t s = 0; s < width; ++s) {
        const double* q = block + s * w;
        bool eliminates = false;
        for (std::int32_t lane = 0; lane < w; ++lane) {
            if (q[lane] == 0.0) continue;
            if (!std::isfinite(q[lane])) return false;
            eliminates = true;
        }
        if (!eliminates) continue;
        steps |= std::uint64_t{1} << s;
        V divisor;
        load(divisor, q);
        const auto kept = divisor == 0.0;
        divisor = kept ? divisor + 1.0 : divisor;
        const double* pivot = pivotRows[s];
        for (std::int32_t c = s + 1; c < width; ++c) {
            V x;
            load(x, block + c * w);
            const V eliminated = x / divisor - pivot[c];
            store(block + c * w, kept ? x : eliminated);
        }
    }
    used |= steps;
    return true;
}

}  // namespace rowkernels

// Defines NAME##Kernels, a RowKernels whose entries run the loops above on
// the vector type V, each function carrying ATTRIBUTES (the target
// instruction set), with the sizes of those loops.
#define NALVEX_DEFINE_LOOP_KERNELS(NAME, ATTRIBUTES, V)                                                             \
    ATTRIBUTES void NAME##Eliminate(double* row, std::int32_t first, std::int32_t last,                             \
                                    const EliminationStep* steps, std::int32_t stepCount) {                         \
        rowkernels::eliminateLoop<V>(row, first, last, steps, stepCount, false, 1.0);                               \
    }                                                                                                               \
    ATTRIBUTES void NAME##EliminatePair(double* row, double* other, std::int32_t first, std::int32_t last,          \
                                        const EliminationStep* steps, const EliminationStep* otherSteps,            \
                                        std::int32_t stepCount) {                                                   \
        rowkernels::eliminateLoop<V>(row, first, last, steps, stepCount, false, 1.0);                               \
        rowkernels::eliminateLoop<V>(other, first, last, otherSteps, stepCount, false, 1.0);                        \
    }                                                                                                               \
    ATTRIBUTES void NAME##EliminateThenDivide(double* row, std::int32_t first, std::int32_t last,                   \
                                              const EliminationStep* steps, std::int32_t stepCount,                 \
                                              double divisor) {                                                     \
        rowkernels::eliminateLoop<V>(row, first, last, steps, stepCount, true, divisor);                            \
    }                                                                                                               \
    ATTRIBUTES void NAME##Divide(double* row, std::int32_t first, std::int32_t last, double divisor) {              \
        rowkernels::divideSequenceLoop<V>(row, first, last, &divisor, 1);                                           \
    }                                                                                                               \
    ATTRIBUTES void NAME##DivideBySequence(double* row, std::int32_t first, std::int32_t last,                      \
                                           const double* divisors, std::int32_t count) {                            \
        rowkernels::divideSequenceLoop<V>(row, first, last, divisors, count);                                       \
    }                                                                                                               \
    ATTRIBUTES bool NAME##EliminateRowsInColumns(double* block, std::int32_t width, const double* const* pivotRows, \
                                                 bool, std::uint64_t& used) {                                      \
        return rowkernels::eliminateRowsInColumnsLoop<V>(block, width, pivotRows, used);                            \
    }                                                                                                               \
    constexpr std::int32_t NAME##Lanes = sizeof(V) / sizeof(double);                                                \
    constexpr RowKernels NAME##Kernels{                                                                             \
        NAME##Eliminate, NAME##EliminatePair, NAME##EliminateThenDivide, NAME##Divide, NAME##DivideBySequence,      \
        NAME##EliminateRowsInColumns, KernelSizes{NAME##Lanes, 4 * NAME##Lanes, rowkernels::loopTileColumns}};     \
    static_assert(NAME##Lanes <= mostLanes, "a block of rows at once has room for mostLanes rows");
