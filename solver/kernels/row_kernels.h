#pragma once

#include <cstdint>

// The inner loops of the fast solver, over a span of one row: the entries
// of a kernel set. Each entry goes through exactly the IEEE divisions and
// subtractions the literal row operations would give it, in the same order;
// a set only chooses how many entries go at once and which instructions
// make each operation's bits.

#include <cmath>

// One elimination step: x = x / divisor - pivotRow[k], two roundings.
struct EliminationStep {
    double divisor;
    const double* pivotRow;
    // May be set when pivotRow has no entry in the kernel's span that is a
    // non-zero of magnitude below tinyMagnitude (freeOfTinyValues says so);
    // it spares a kernel that divides without the divider checking the row.
    // False is always right.
    bool pivotRowFreeOfTiny = false;
    // RN(1 / |divisor|) when the caller has worked it out once for many
    // calls with the same step (reciprocalOf), 0 when not: a kernel that
    // divides without the divider then needs no division of its own for it.
    double reciprocal = 0.0;
};

// The reciprocal a step may carry, exactly as a kernel would work it out.
inline double reciprocalOf(double divisor) { return 1.0 / std::fabs(divisor); }

// Below this magnitude (2^-300) a non-zero value sends the kernels that
// divide without the divider to true division.
constexpr double tinyMagnitude = 0x1p-300;

// Whether no entry of row[first, last) is a non-zero of magnitude below
// tinyMagnitude (infinities and NaN count as free of them).
bool freeOfTinyValues(const double* row, std::int32_t first, std::int32_t last);

// The most doubles a set's vectors hold: the callers' blocks of rows taken
// at once (eliminateRowsInColumns) have room for this many rows.
constexpr std::int32_t mostLanes = 8;

// The sizes that follow from a set's vectors and registers, which the
// fast phases cut their work by.
struct KernelSizes {
    std::int32_t lanes;  // doubles in one of the set's vectors
    // Entries an elimination works at once (its vectors in flight): a span
    // that is a whole number of chunks ends in no short chunk, whose few
    // chains could not hide the latency of a step.
    std::int32_t chunk;
    // The forward phase's tiles of the columns right of a panel: a whole
    // number of chunks (of one row's and of a pair's), small enough that the
    // tiles of a panel's pivot rows stay in the cache while a block of rows
    // passes them.
    std::int32_t tileColumns;
};

struct RowKernels {
    // For k in [first, last): applies the steps to row[k] in order.
    void (*eliminate)(double* row, std::int32_t first, std::int32_t last, const EliminationStep* steps,
                      std::int32_t stepCount);
    // eliminate(row, ..., steps, ...) and then eliminate(other, ..., otherSteps,
    // ...), in one pass where the set can: the two rows' steps must have the
    // same pivot rows, in the same order, with the same pivotRowFreeOfTiny, and
    // differ only in their divisors and reciprocals. (Each pivot row's entries
    // are read once for both rows, which halves what comes from the cache.)
    void (*eliminatePair)(double* row, double* other, std::int32_t first, std::int32_t last, const EliminationStep* steps,
                          const EliminationStep* otherSteps, std::int32_t stepCount);
    // The same, then row[k] = row[k] / divisor.
    void (*eliminateThenDivide)(double* row, std::int32_t first, std::int32_t last, const EliminationStep* steps,
                                std::int32_t stepCount, double divisor);
    // For k in [first, last): row[k] = row[k] / divisor.
    void (*divide)(double* row, std::int32_t first, std::int32_t last, double divisor);
    // For k in [first, last): row[k] divided by divisors[0], then by
    // divisors[1], and so on to divisors[count - 1].
    void (*divideBySequence)(double* row, std::int32_t first, std::int32_t last, const double* divisors,
                             std::int32_t count);
    // `lanes` rows (sizes.lanes) at once in the columns [0, width) of a
    // panel of at most 64 pivots, held column by column: block[c * lanes +
    // r] is row r's entry in column c, and pivotRows[s][c] pivot row s's.
    // For s from 0 to width - 1 in order, each row whose entry in column s,
    // q, is not zero has every entry x of the columns after s become
    // x / q - pivotRows[s][c]; column s keeps q. Sets the bit of each s at
    // which some row's q was not zero in `used`. pivotRowsFreeOfTiny says
    // that no pivot row has a non-zero of magnitude below tinyMagnitude
    // right of its own column. False where the set does not take the rows so
    // (a q that is infinite or NaN, in every set; in those that divide
    // without the divider also where their guard declines, or where the
    // pivot rows are not known to be free of tiny values): the block is
    // then left in no particular state and `used` as it was, and the rows
    // are for the caller to take one by one.
    bool (*eliminateRowsInColumns)(double* block, std::int32_t width, const double* const* pivotRows,
                                   bool pivotRowsFreeOfTiny, std::uint64_t& used);
    KernelSizes sizes;
};
