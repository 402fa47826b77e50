// The kernels that divide without the divider, written once over a packet
// type: every RowKernels entry with the bits of the true divisions and
// subtractions, in the same order, but with most divisions made by a
// multiplication and two fused operations, since the divider's throughput
// would otherwise bound the whole solve. A set is a packet type (its
// vectors' operations and its sizes) in a file of its own, which defines
// NALVEX_FUSED_TARGET as the attribute that compiles a function for its
// instructions (gnu::target("avx2,fma"), or nothing where the baseline has
// them), includes this file and registers fusedKernels<ItsPacket>().
// Everything here is the including file's own (an unnamed namespace), so
// each set's copy is compiled for that set's instructions alone.
//
// Division by a constant divisor
// ------------------------------
// For a divisor d that stays the same over a span, let m = |d| and
// r = RN(1/m), one true division per span (RN: IEEE rounding to nearest,
// ties to even). Then for each x
//     q0 = RN(x * r)
//     e  = RN(q0 * m - x)     one fused operation, one rounding
//     q  = RN(q0 - e * r)     the same
// q is RN(x / m) whenever r, q0, e and q are normal numbers (the guard below
// makes sure), and x / d is q with the sign bit of d added (an exclusive or,
// which is exact). The proof, and why the zeros keep their signs, is in
// docs/fused-division.md.
//
// The guard. The argument needs r, q0, e and q normal. For |d| within
// [2^-20, 2^20], r is, and q0 and q are whenever x is a non-zero of
// magnitude at least 2^-917; e, when not zero, is at least 2^-105 of x's
// binade, normal for the same x. Overflow needs no bound: an overflowing q0
// or an infinite x makes q = inf - inf = NaN, and a NaN stays NaN through
// every later operation, so a chunk of results with a NaN among them is done
// again with true divisions, and also gets the NaN bits the divider gives.
// Each divisor is tested once per call, each chunk of x before its first
// division. In an elimination chain x' = RN(x/d) - p: a non-zero x' is at
// least 2^-73 of x (x/d loses at most 20 binades to d, a difference of two
// doubles that is not zero at most 53 more), and a zero x gives x' = -p. So
// with x and every p zero or at least tinyMagnitude = 2^-300, nine divisions
// in a row see x at least 2^(-300 - 8*73) = 2^-884; longer chains check x
// again after every eight steps. The pivot rows are checked per chunk unless
// the caller has checked them for the whole span (pivotRowFreeOfTiny).
//
// Chunks. An elimination keeps eliminationVectors vectors in flight, each
// one chain of dependent operations (multiply, two fused operations,
// exclusive or, subtraction: some fifteen cycles of latency a step), so
// that the fused pipes never wait; the pivot row comes straight from
// memory, so the chains, the divisor's three vectors and a temporary are
// what the registers hold. A pair of rows with the same pivot rows goes
// through them at once, pairVectors of each row in flight (none: the rows
// go one by one, where the registers are too few for two), so that each
// pivot vector comes from the cache once for both: the pivot rows' tiles
// outgrow the first-level cache, and at eight lanes the second level does
// not deliver a vector a step fast enough for one row. A division alone is
// short (divisionVectors, with the guard's work beside them); a sequence of
// divisions is one long chain for each vector, the signs left to the end
// (sequenceVectors). What is left at the end of a span is one chunk of its
// own, so it too runs as parallel chains (a sequence's joins the last whole
// chunk where the registers hold both, up to sequenceRestVectors): its last
// vector masked where the set has masked loads (maskedTails), the last
// entries otherwise left to the divider. Each set's file says why its
// counts are what they are.
//
// A packet type P has, as static members (the functions always inlined and
// compiled for the set's instructions, NALVEX_FUSED_INLINE):
//   Vector, Mask         a vector of `lanes` doubles; a flag for each lane
//   DividerVector        GCC's vector type of `lanes` doubles, for true division
//   lanes, eliminationVectors, pairVectors, divisionVectors, sequenceVectors,
//   sequenceRestVectors, tileColumns
//   maskedTails          whether loadFirst and storeFirst exist
//   load(p), store(p, v), broadcast(a)
//   loadFirst(p, count), storeFirst(p, v, count)
//                        lanes [0, count) only (count from 1 to lanes); the
//                        other lanes load as 1.0 and are not stored
//   multiply(a, b)       RN(a * b)
//   multiplySubtract(a, b, c)     RN(a * b - c), one rounding
//   negativeMultiplyAdd(a, b, c)  RN(c - a * b), one rounding
//   subtract(a, b), add(a, b), exclusiveOr(a, b), magnitude(a)
//   minimum(a, b)        the lesser where neither is NaN (either where one is:
//                        a NaN lane makes the chunk's results NaN, which
//                        sends it to true division whatever was hidden)
//   less(a, b), greater(a, b)     ordered comparisons (false for NaN)
//   notANumber(a), both(m, n), any(m)
//   divide(a, b)         RN(a / b), by the divider
//   select(m, a, b)      a in the lanes of m, b in the others
// Every operation is one IEEE operation in every lane, signed zeros
// included (multiplySubtract is not -(c - a*b), whose zero has the other
// sign).

#pragma once

#include "solver/kernels/kernel_loops.h"
#include "solver/kernels/row_kernels.h"

#include <cmath>
#include <cstdint>

#ifndef NALVEX_FUSED_TARGET
#error "a set defines NALVEX_FUSED_TARGET (its target attribute, or nothing) before it includes fused_division.h"
#endif

// How the template's and a packet type's operations are declared.
#define NALVEX_FUSED_INLINE [[gnu::always_inline, NALVEX_FUSED_TARGET]] inline

namespace {
namespace fused {

constexpr std::int32_t stepsPerCheck = 8;        // steps between two checks of x
constexpr std::int32_t stepsPerSegment = 32;     // divisors prepared at a time
constexpr std::int32_t divisorsPerSegment = 16;  // a chain of divisions alone
constexpr double smallestDivisor = 0x1p-20;
constexpr double largestDivisor = 0x1p20;

// The cache lines that a chunk of `entries` doubles from `at` spans,
// asked for ahead of their use. (A prefetch never faults, past the end of
// a row included.)
NALVEX_FUSED_INLINE void prefetch(const double* at, std::int32_t entries) {
#pragma GCC unroll 32
    for (std::int32_t line = 0; line < entries; line += 8) __builtin_prefetch(at + line, 0, 3);
}

// A divisor as the kernels divide by it. Kept as scalars and broadcast
// where a step begins (a load each, as a vector would be): a segment's
// divisors then take an eighth of the first-level cache they would take as
// vectors of eight lanes, room the pivot rows' pieces need.
struct Divisor {
    double magnitude;   // |d|
    double reciprocal;  // RN(1/|d|)
    double sign;        // +0 or -0: d's sign bit
};

inline bool fits(double divisor) {
    const double magnitude = std::fabs(divisor);
    return magnitude >= smallestDivisor && magnitude <= largestDivisor;  // false for NaN
}

// reciprocal is RN(1 / |divisor|), or 0 to have it worked out here.
inline Divisor prepare(double divisor, double reciprocal = 0.0) {
    return Divisor{std::fabs(divisor), reciprocal != 0.0 ? reciprocal : reciprocalOf(divisor),
                   std::signbit(divisor) ? -0.0 : 0.0};
}

// RN(x / m) in every lane, for r = RN(1/m) and x and m within the guard's
// ranges: the sequence above.
template <typename P>
NALVEX_FUSED_INLINE typename P::Vector quotientOfMagnitudes(typename P::Vector x, typename P::Vector m,
                                                             typename P::Vector r) {
    const typename P::Vector q0 = P::multiply(x, r);
    const typename P::Vector e = P::multiplySubtract(q0, m, x);
    return P::negativeMultiplyAdd(e, r, q0);
}

// RN(x / |d|) in every lane, for x and d within the guard's ranges.
template <typename P>
NALVEX_FUSED_INLINE typename P::Vector quotientByMagnitude(typename P::Vector x, const Divisor& d) {
    return quotientOfMagnitudes<P>(x, P::broadcast(d.magnitude), P::broadcast(d.reciprocal));
}

// RN(x / d) in every lane, for x and d within the guard's ranges.
template <typename P>
NALVEX_FUSED_INLINE typename P::Vector quotient(typename P::Vector x, const Divisor& d) {
    return P::exclusiveOr(quotientByMagnitude<P>(x, d), P::broadcast(d.sign));
}

// The M vectors from `at`; when Partial, the last holds only `tail` entries.
template <typename P, std::int32_t M, bool Partial>
NALVEX_FUSED_INLINE void loadChunk(typename P::Vector* x, const double* at, std::int32_t tail) {
    constexpr std::int32_t whole = Partial ? M - 1 : M;
#pragma GCC unroll 32
    for (std::int32_t v = 0; v < whole; ++v) x[v] = P::load(at + v * P::lanes);
    if constexpr (Partial) x[M - 1] = P::loadFirst(at + (M - 1) * P::lanes, tail);
}

// Vector v of the M from `at`, of which the last holds only `tail` entries
// when Partial.
template <typename P, std::int32_t M, bool Partial>
NALVEX_FUSED_INLINE typename P::Vector vectorOf(const double* at, std::int32_t v, std::int32_t tail) {
    if constexpr (Partial) {
        if (v == M - 1) return P::loadFirst(at + v * P::lanes, tail);
    }
    return P::load(at + v * P::lanes);
}

template <typename P, std::int32_t M, bool Partial>
NALVEX_FUSED_INLINE void storeChunk(double* at, const typename P::Vector* x, std::int32_t tail) {
    constexpr std::int32_t whole = Partial ? M - 1 : M;
#pragma GCC unroll 32
    for (std::int32_t v = 0; v < whole; ++v) P::store(at + v * P::lanes, x[v]);
    if constexpr (Partial) P::storeFirst(at + (M - 1) * P::lanes, x[M - 1], tail);
}

// Whether no lane of the N vectors is a non-zero below tinyMagnitude. The
// least magnitude first; only when it is small, which a zero also makes it,
// are the lanes looked at one kind at a time.
template <typename P, std::int32_t N>
NALVEX_FUSED_INLINE bool clear(const typename P::Vector* x) {
    const typename P::Vector tiny = P::broadcast(tinyMagnitude);
    typename P::Vector least = P::magnitude(x[0]);
#pragma GCC unroll 32
    for (std::int32_t v = 1; v < N; ++v) least = P::minimum(P::magnitude(x[v]), least);
    if (!P::any(P::less(least, tiny))) return true;
    const typename P::Vector zero = P::broadcast(0.0);
    for (std::int32_t v = 0; v < N; ++v) {
        const typename P::Vector a = P::magnitude(x[v]);
        if (P::any(P::both(P::less(a, tiny), P::greater(a, zero)))) return false;
    }
    return true;
}

template <typename P, std::int32_t M, bool Partial>
NALVEX_FUSED_INLINE bool clearAt(const double* at, std::int32_t tail) {
    typename P::Vector p[M];
    loadChunk<P, M, Partial>(p, at, tail);
    return clear<P, M>(p);
}

// Whether some lane is NaN. A sum of all lanes is NaN then (and also when
// infinities of both signs meet, which only costs a redo).
template <typename P, std::int32_t N>
NALVEX_FUSED_INLINE bool anyNaN(const typename P::Vector* x) {
    typename P::Vector sum = x[0];
#pragma GCC unroll 32
    for (std::int32_t v = 1; v < N; ++v) sum = P::add(sum, x[v]);
    return P::any(P::notANumber(sum));
}

// Entries [k, k + M * lanes) (the last vector only `tail` of them when
// Partial) through the steps, and the division after them when given,
// without the divider. False, storing nothing, when the guard sends the
// chunk to true division.
template <typename P, std::int32_t M, bool Partial>
NALVEX_FUSED_INLINE bool eliminateChunk(double* row, std::int32_t k, std::int32_t tail, const EliminationStep* steps,
                                        const Divisor* divisors, std::int32_t stepCount, const Divisor* after,
                                        bool pivotsFreeOfTiny) {
    constexpr std::int32_t entries = M * P::lanes;
    typename P::Vector x[M];
    loadChunk<P, M, Partial>(x, row + k, tail);
    // The next chunk of the row, which comes from memory, is asked for now:
    // this chunk's steps take far longer than the fetch.
    prefetch(row + k + entries, entries);
    if (!clear<P, M>(x)) return false;
    // Where every pivot row is known to be clear (the usual case), the loop
    // over the steps is left out altogether: it costs more than a tenth of
    // the chunk's time otherwise.
    if (!pivotsFreeOfTiny) {
        for (std::int32_t s = 0; s < stepCount; ++s) {
            if (!steps[s].pivotRowFreeOfTiny && !clearAt<P, M, Partial>(steps[s].pivotRow + k, tail)) return false;
        }
    }
    for (std::int32_t group = 0; group < stepCount; group += stepsPerCheck) {
        if (group != 0 && !clear<P, M>(x)) return false;
        const std::int32_t end = stepCount - group < stepsPerCheck ? stepCount : group + stepsPerCheck;
        for (std::int32_t s = group; s < end; ++s) {
            const Divisor& d = divisors[s];
            const double* pivot = steps[s].pivotRow + k;
            // Opaque to the compiler, so that the vectors' loads address it by
            // constant offsets: left to itself, GCC keeps each vector's offset
            // from the pivot rows live across the steps and spills them to
            // the stack, a load more for each vector of a step.
            asm("" : "+r"(pivot));
            // The next step's piece of its pivot row (after the last step,
            // the first step's piece for the next chunk), asked for while
            // this step runs: the pivot rows come from the second-level
            // cache, and without the hint a step waits for some of its
            // lines (measured 4-6% slower).
            const double* next = s + 1 < stepCount ? steps[s + 1].pivotRow + k : steps[0].pivotRow + k + entries;
            prefetch(next, entries);
            __builtin_prefetch(next + entries - 1, 0, 3);
#pragma GCC unroll 32
            for (std::int32_t v = 0; v < M; ++v) {
                x[v] = P::subtract(quotient<P>(x[v], d), vectorOf<P, M, Partial>(pivot, v, tail));
            }
        }
    }
    if (after != nullptr) {
#pragma GCC unroll 32
        for (std::int32_t v = 0; v < M; ++v) x[v] = quotient<P>(x[v], *after);
    }
    if (anyNaN<P, M>(x)) return false;
    storeChunk<P, M, Partial>(row + k, x, tail);
    return true;
}

// A walk over a span in chunks of N vectors, then one chunk of what is left
// (so that it too runs as parallel chains). Upward walks go from `first`,
// downward ones from `last` (back substitution reads the entry just below a
// division's span next, so it is ready first). Each chunk goes through
// chunks.template fast<M, Partial>(at, tail), M vectors from at, the last
// one holding only `tail` entries when Partial; where that declines (the
// guard), and for entries no vector takes, through chunks.slow(from, to),
// true division over [from, to).
enum class Walk { Upward, Downward };

// chunks.fast<count, Partial>(at, tail) for a count up to N.
template <std::int32_t N, bool Partial, typename Chunks>
NALVEX_FUSED_INLINE bool fastRest(const Chunks& chunks, std::int32_t count, std::int32_t at, std::int32_t tail) {
    if constexpr (N < 1) {
        return true;
    } else {
        if (count == N) return chunks.template fast<N, Partial>(at, tail);
        return fastRest<N - 1, Partial>(chunks, count, at, tail);
    }
}

// The entries [from, to), fewer than a chunk, as one chunk.
template <typename P, std::int32_t N, typename Chunks>
NALVEX_FUSED_INLINE void walkRest(const Chunks& chunks, std::int32_t from, std::int32_t to, Walk walk) {
    if (from >= to) return;
    if constexpr (P::maskedTails) {
        const std::int32_t vectors = (to - from + P::lanes - 1) / P::lanes;
        const std::int32_t tail = to - from - (vectors - 1) * P::lanes;
        if (!fastRest<N, true>(chunks, vectors, from, tail)) chunks.slow(from, to);
    } else {
        // The whole vectors at the end the walk comes from, the last one to
        // lanes - 1 entries by the divider after them.
        const std::int32_t vectors = (to - from) / P::lanes;
        const std::int32_t at = walk == Walk::Upward ? from : to - vectors * P::lanes;
        if (vectors > 0 && !fastRest<N - 1, false>(chunks, vectors, at, 0)) chunks.slow(at, at + vectors * P::lanes);
        if (walk == Walk::Upward) {
            if (at + vectors * P::lanes < to) chunks.slow(at + vectors * P::lanes, to);
        } else if (from < at) {
            chunks.slow(from, at);
        }
    }
}

template <typename P, std::int32_t N, Walk W, std::int32_t Rest = N, typename Chunks>
NALVEX_FUSED_INLINE void walkInChunks(const Chunks& chunks, std::int32_t first, std::int32_t last) {
    constexpr std::int32_t chunk = N * P::lanes;
    // Downward walks may end in a chunk of up to Rest vectors: the entries
    // left after the whole chunks join the last of them unless that would
    // exceed it, so no chunk then has fewer than Rest - N + 1 vectors.
    constexpr std::int32_t takeFrom = Rest == N ? chunk : Rest * P::lanes + 1;
    if constexpr (W == Walk::Upward) {
        std::int32_t k = first;
        for (; k + chunk <= last; k += chunk) {
            if (!chunks.template fast<N, false>(k, 0)) chunks.slow(k, k + chunk);
        }
        walkRest<P, N>(chunks, k, last, W);
    } else {
        std::int32_t k = last;
        for (; k - first >= takeFrom; k -= chunk) {
            if (!chunks.template fast<N, false>(k - chunk, 0)) chunks.slow(k - chunk, k);
        }
        walkRest<P, Rest>(chunks, first, k, W);
    }
}

// The chunks of an elimination segment, for walkInChunks.
template <typename P>
struct EliminationChunks {
    double* row;
    const EliminationStep* steps;
    const Divisor* divisors;
    std::int32_t stepCount;
    const Divisor* after;  // the division after the steps, or nullptr
    double divisor;           // its value
    bool pivotsFreeOfTiny;    // every step's pivot row is free of tiny values in the span

    template <std::int32_t M, bool Partial>
    NALVEX_FUSED_INLINE bool fast(std::int32_t at, std::int32_t tail) const {
        return eliminateChunk<P, M, Partial>(row, at, tail, steps, divisors, stepCount, after, pivotsFreeOfTiny);
    }
    [[NALVEX_FUSED_TARGET]] void slow(std::int32_t from, std::int32_t to) const {
        rowkernels::eliminateLoop<typename P::DividerVector>(row, from, to, steps, stepCount, after != nullptr, divisor);
    }
};

// One row's chunks of a segment over [first, last), in a function of its
// own so that the walk of a pair of rows shares it.
template <typename P>
[[gnu::noinline, NALVEX_FUSED_TARGET]] void eliminateSpan(const EliminationChunks<P>& chunks, std::int32_t first,
                                                         std::int32_t last) {
    walkInChunks<P, P::eliminationVectors, Walk::Upward>(chunks, first, last);
}

// The divisors of at most stepsPerSegment steps (when each fits the guard)
// and whether every pivot row is free of tiny values; false when some
// divisor does not fit.
template <typename P>
NALVEX_FUSED_INLINE bool prepareSteps(const EliminationStep* steps, std::int32_t stepCount, Divisor* divisors,
                                      bool& pivotsFreeOfTiny) {
    bool fast = true;
    pivotsFreeOfTiny = true;
    for (std::int32_t s = 0; s < stepCount; ++s) {
        fast = fast && fits(steps[s].divisor);
        pivotsFreeOfTiny = pivotsFreeOfTiny && steps[s].pivotRowFreeOfTiny;
        if (fast) divisors[s] = prepare(steps[s].divisor, steps[s].reciprocal);
    }
    return fast;
}

// At most stepsPerSegment steps over [first, last), then the division when
// divideAfter.
template <typename P>
[[NALVEX_FUSED_TARGET]] void eliminateSegment(double* row, std::int32_t first, std::int32_t last,
                                             const EliminationStep* steps, std::int32_t stepCount, bool divideAfter,
                                             double divisor) {
    Divisor divisors[stepsPerSegment];
    Divisor afterSteps;
    bool pivotsFreeOfTiny = true;
    bool fast = prepareSteps<P>(steps, stepCount, divisors, pivotsFreeOfTiny);
    if (divideAfter) {
        fast = fast && fits(divisor);
        if (fast) afterSteps = prepare(divisor);
    }
    if (!fast) {
        rowkernels::eliminateLoop<typename P::DividerVector>(row, first, last, steps, stepCount, divideAfter, divisor);
        return;
    }
    const EliminationChunks<P> chunks{row, steps, divisors, stepCount, divideAfter ? &afterSteps : nullptr, divisor,
                                      pivotsFreeOfTiny};
    eliminateSpan<P>(chunks, first, last);
}

// Two rows' entries [k, k + M * lanes) (the last vector only `tail` of them
// when Partial) through their steps at once, each pivot vector loaded once
// for both. False, storing nothing, when the guard declines either row's
// chunk: each is then taken alone, through its own guard.
template <typename P, std::int32_t M, bool Partial>
NALVEX_FUSED_INLINE bool eliminatePairChunk(const EliminationChunks<P>& one, const EliminationChunks<P>& two,
                                            std::int32_t k, std::int32_t tail) {
    constexpr std::int32_t entries = M * P::lanes;
    const EliminationStep* steps = one.steps;
    const std::int32_t stepCount = one.stepCount;
    typename P::Vector x[M], y[M];
    loadChunk<P, M, Partial>(x, one.row + k, tail);
    loadChunk<P, M, Partial>(y, two.row + k, tail);
    prefetch(one.row + k + entries, entries);
    prefetch(two.row + k + entries, entries);
    if (!clear<P, M>(x) || !clear<P, M>(y)) return false;
    if (!one.pivotsFreeOfTiny) {
        for (std::int32_t s = 0; s < stepCount; ++s) {
            if (!steps[s].pivotRowFreeOfTiny && !clearAt<P, M, Partial>(steps[s].pivotRow + k, tail)) return false;
        }
    }
    for (std::int32_t group = 0; group < stepCount; group += stepsPerCheck) {
        if (group != 0 && (!clear<P, M>(x) || !clear<P, M>(y))) return false;
        const std::int32_t end = stepCount - group < stepsPerCheck ? stepCount : group + stepsPerCheck;
        for (std::int32_t s = group; s < end; ++s) {
            const Divisor& d = one.divisors[s];
            const Divisor& e = two.divisors[s];
            const double* pivot = steps[s].pivotRow + k;
            asm("" : "+r"(pivot));  // as in eliminateChunk
            const double* next = s + 1 < stepCount ? steps[s + 1].pivotRow + k : steps[0].pivotRow + k + entries;
            prefetch(next, entries);
            __builtin_prefetch(next + entries - 1, 0, 3);
#pragma GCC unroll 32
            for (std::int32_t v = 0; v < M; ++v) {
                const typename P::Vector p = vectorOf<P, M, Partial>(pivot, v, tail);
                x[v] = P::subtract(quotient<P>(x[v], d), p);
                y[v] = P::subtract(quotient<P>(y[v], e), p);
            }
        }
    }
    if (anyNaN<P, M>(x) || anyNaN<P, M>(y)) return false;
    storeChunk<P, M, Partial>(one.row + k, x, tail);
    storeChunk<P, M, Partial>(two.row + k, y, tail);
    return true;
}

// The chunks of a pair of rows' segments, for walkInChunks; what the guard
// declines goes row by row.
template <typename P>
struct PairChunks {
    EliminationChunks<P> one, two;

    template <std::int32_t M, bool Partial>
    NALVEX_FUSED_INLINE bool fast(std::int32_t at, std::int32_t tail) const {
        return eliminatePairChunk<P, M, Partial>(one, two, at, tail);
    }
    [[NALVEX_FUSED_TARGET]] void slow(std::int32_t from, std::int32_t to) const {
        eliminateSpan<P>(one, from, to);
        eliminateSpan<P>(two, from, to);
    }
};

// At most stepsPerSegment steps of each of two rows over [first, last).
template <typename P>
[[NALVEX_FUSED_TARGET]] void eliminatePairSegment(double* row, double* other, std::int32_t first, std::int32_t last,
                                                 const EliminationStep* steps, const EliminationStep* otherSteps,
                                                 std::int32_t stepCount) {
    Divisor divisors[stepsPerSegment];
    Divisor otherDivisors[stepsPerSegment];
    bool pivotsFreeOfTiny = true;
    const bool fast = prepareSteps<P>(steps, stepCount, divisors, pivotsFreeOfTiny) &&
                      prepareSteps<P>(otherSteps, stepCount, otherDivisors, pivotsFreeOfTiny);
    if (!fast) {
        eliminateSegment<P>(row, first, last, steps, stepCount, false, 1.0);
        eliminateSegment<P>(other, first, last, otherSteps, stepCount, false, 1.0);
        return;
    }
    const PairChunks<P> chunks{{row, steps, divisors, stepCount, nullptr, 1.0, pivotsFreeOfTiny},
                               {other, otherSteps, otherDivisors, stepCount, nullptr, 1.0, pivotsFreeOfTiny}};
    walkInChunks<P, P::pairVectors, Walk::Upward>(chunks, first, last);
}

template <typename P>
[[NALVEX_FUSED_TARGET]] void eliminateRow(double* row, std::int32_t first, std::int32_t last,
                                         const EliminationStep* steps, std::int32_t stepCount, bool divideAfter,
                                         double divisor) {
    if (stepCount == 0 && !divideAfter) return;
    for (std::int32_t begin = 0;; begin += stepsPerSegment) {
        const std::int32_t count = stepCount - begin < stepsPerSegment ? stepCount - begin : stepsPerSegment;
        const bool lastSegment = begin + count >= stepCount;
        eliminateSegment<P>(row, first, last, steps + begin, count, divideAfter && lastSegment, divisor);
        if (lastSegment) return;
    }
}

template <typename P, std::int32_t M, bool Partial>
NALVEX_FUSED_INLINE bool divideChunk(double* at, std::int32_t tail, const Divisor& d) {
    typename P::Vector x[M];
    loadChunk<P, M, Partial>(x, at, tail);
    if (!clear<P, M>(x)) return false;
#pragma GCC unroll 32
    for (std::int32_t v = 0; v < M; ++v) x[v] = quotient<P>(x[v], d);
    if (anyNaN<P, M>(x)) return false;
    storeChunk<P, M, Partial>(at, x, tail);
    return true;
}

// The chunks of a division by one divisor, for walkInChunks.
template <typename P>
struct DivisionChunks {
    double* row;
    Divisor divisor;
    double value;

    template <std::int32_t M, bool Partial>
    NALVEX_FUSED_INLINE bool fast(std::int32_t at, std::int32_t tail) const {
        return divideChunk<P, M, Partial>(row + at, tail, divisor);
    }
    [[NALVEX_FUSED_TARGET]] void slow(std::int32_t from, std::int32_t to) const {
        rowkernels::divideSequenceLoop<typename P::DividerVector>(row, from, to, &value, 1);
    }
};

// From the top of the span down, like the divider's loop.
template <typename P>
[[NALVEX_FUSED_TARGET]] void divideRow(double* row, std::int32_t first, std::int32_t last, double divisor) {
    if (!fits(divisor)) {
        rowkernels::divideSequenceLoop<typename P::DividerVector>(row, first, last, &divisor, 1);
        return;
    }
    const DivisionChunks<P> chunks{row, prepare(divisor), divisor};
    walkInChunks<P, P::divisionVectors, Walk::Downward>(chunks, first, last);
}

// The divisions of a sequence by the magnitudes alone, and the signs of all
// the divisors in one exclusive or at the end: RN is symmetric, so
// RN(RN(x / d1) / d2) = s1*s2 * RN(RN(x / |d1|) / |d2|), signed zeros
// included, and a NaN anywhere sends the chunk to true division anyway.
template <typename P, std::int32_t M, bool Partial>
NALVEX_FUSED_INLINE bool divideSequenceChunk(double* at, std::int32_t tail, const Divisor* divisors,
                                             std::int32_t count, typename P::Vector sign) {
    typename P::Vector x[M];
    loadChunk<P, M, Partial>(x, at, tail);
    if (!clear<P, M>(x)) return false;
    for (std::int32_t s = 0; s < count; ++s) {
        const Divisor& d = divisors[s];
#pragma GCC unroll 32
        for (std::int32_t v = 0; v < M; ++v) x[v] = quotientByMagnitude<P>(x[v], d);
    }
    if (anyNaN<P, M>(x)) return false;
#pragma GCC unroll 32
    for (std::int32_t v = 0; v < M; ++v) x[v] = P::exclusiveOr(x[v], sign);
    storeChunk<P, M, Partial>(at, x, tail);
    return true;
}

// The chunks of a sequence segment, for walkInChunks.
template <typename P>
struct SequenceChunks {
    double* row;
    const Divisor* divisors;
    const double* values;
    std::int32_t count;
    typename P::Vector sign;  // the exclusive or of the divisors' signs

    template <std::int32_t M, bool Partial>
    NALVEX_FUSED_INLINE bool fast(std::int32_t at, std::int32_t tail) const {
        return divideSequenceChunk<P, M, Partial>(row + at, tail, divisors, count, sign);
    }
    [[NALVEX_FUSED_TARGET]] void slow(std::int32_t from, std::int32_t to) const {
        rowkernels::divideSequenceLoop<typename P::DividerVector>(row, from, to, values, count);
    }
};

// At most divisorsPerSegment divisions in a row: each loses at most 21
// binades of x (none to a subtraction), so sixteen keep every x the chunk
// check let through above 2^(-300 - 15*21), well inside the guard's range.
template <typename P>
[[NALVEX_FUSED_TARGET]] void divideSequenceSegment(double* row, std::int32_t first, std::int32_t last,
                                                  const double* values, std::int32_t count) {
    Divisor divisors[divisorsPerSegment];
    typename P::Vector sign = P::broadcast(0.0);
    for (std::int32_t s = 0; s < count; ++s) {
        if (!fits(values[s])) {
            rowkernels::divideSequenceLoop<typename P::DividerVector>(row, first, last, values, count);
            return;
        }
        divisors[s] = prepare(values[s]);
        sign = P::exclusiveOr(sign, P::broadcast(divisors[s].sign));
    }
    const SequenceChunks<P> chunks{row, divisors, values, count, sign};
    walkInChunks<P, P::sequenceVectors, Walk::Downward, P::sequenceRestVectors>(chunks, first, last);
}

// The RowKernels entries.
template <typename P>
[[NALVEX_FUSED_TARGET]] void eliminate(double* row, std::int32_t first, std::int32_t last, const EliminationStep* steps,
                                      std::int32_t stepCount) {
    eliminateRow<P>(row, first, last, steps, stepCount, false, 1.0);
}

template <typename P>
[[NALVEX_FUSED_TARGET]] void eliminatePair(double* row, double* other, std::int32_t first, std::int32_t last,
                                          const EliminationStep* steps, const EliminationStep* otherSteps,
                                          std::int32_t stepCount) {
    if constexpr (P::pairVectors == 0) {
        eliminateRow<P>(row, first, last, steps, stepCount, false, 1.0);
        eliminateRow<P>(other, first, last, otherSteps, stepCount, false, 1.0);
    } else {
        for (std::int32_t begin = 0; begin < stepCount; begin += stepsPerSegment) {
            const std::int32_t count = stepCount - begin < stepsPerSegment ? stepCount - begin : stepsPerSegment;
            eliminatePairSegment<P>(row, other, first, last, steps + begin, otherSteps + begin, count);
        }
    }
}

template <typename P>
[[NALVEX_FUSED_TARGET]] void eliminateThenDivide(double* row, std::int32_t first, std::int32_t last,
                                                const EliminationStep* steps, std::int32_t stepCount, double divisor) {
    eliminateRow<P>(row, first, last, steps, stepCount, true, divisor);
}

template <typename P>
[[NALVEX_FUSED_TARGET]] void divide(double* row, std::int32_t first, std::int32_t last, double divisor) {
    divideRow<P>(row, first, last, divisor);
}

template <typename P>
[[NALVEX_FUSED_TARGET]] void divideBySequence(double* row, std::int32_t first, std::int32_t last,
                                             const double* divisors, std::int32_t count) {
    for (std::int32_t begin = 0; begin < count; begin += divisorsPerSegment) {
        const std::int32_t size = count - begin < divisorsPerSegment ? count - begin : divisorsPerSegment;
        divideSequenceSegment<P>(row, first, last, divisors + begin, size);
    }
}

// Rows at once in a panel's columns
// ---------------------------------
// Each lane is a row of its own, with its own divisor q at each step: the
// divisor's vectors are worked out once a step, lane by lane, the
// reciprocals by the divider (one division for all the lanes). The guard is
// the one above, lane by lane: each q that is not zero within the divisors'
// range, the entries checked before the first step and after every
// stepsPerCheck steps (those no row takes included), the pivot rows free of
// tiny values for the whole call, and a NaN at the end sending the whole
// block back. A lane whose q is zero keeps its entries: its results are not
// kept (a blend, in the steps that have such a lane). Column s + 1, the
// next step's q, goes first in step s, and the next step's divisors are
// worked out before the other columns: the division's latency then passes
// while they go through the step.

// Whether no entry of the `count` vectors from `at` is a non-zero below
// tinyMagnitude.
template <typename P>
NALVEX_FUSED_INLINE bool clearVectors(const double* at, std::int32_t count) {
    for (std::int32_t v = 0; v < count; ++v) {
        const typename P::Vector x = P::load(at + v * P::lanes);
        if (!clear<P, 1>(&x)) return false;
    }
    return true;
}

template <typename P>
NALVEX_FUSED_INLINE bool anyNaNVectors(const double* at, std::int32_t count) {
    typename P::Vector sum = P::broadcast(0.0);
    for (std::int32_t v = 0; v < count; ++v) sum = P::add(sum, P::load(at + v * P::lanes));
    return P::any(P::notANumber(sum));
}

// One step's divisors, a q for each lane.
template <typename P>
struct LaneDivisors {
    typename P::Vector magnitude, reciprocal, sign;
    typename P::Mask eliminated;  // the lanes whose q is not zero
    bool any;                     // whether there is such a lane
    bool someKept;                // whether there is a lane whose q is zero
};

// The divisors of the q in `at`; false where a q is neither zero nor
// within the divisors' range (NaN is neither).
template <typename P>
NALVEX_FUSED_INLINE bool prepareLanes(const double* at, LaneDivisors<P>& d) {
    const typename P::Vector zero = P::broadcast(0.0);
    const typename P::Vector smallest = P::broadcast(smallestDivisor);
    const typename P::Vector q = P::load(at);
    d.magnitude = P::magnitude(q);
    if (P::any(P::notANumber(q)) || P::any(P::greater(d.magnitude, P::broadcast(largestDivisor))) ||
        P::any(P::both(P::greater(d.magnitude, zero), P::less(d.magnitude, smallest)))) {
        return false;
    }
    d.eliminated = P::greater(d.magnitude, zero);
    d.any = P::any(d.eliminated);
    d.someKept = P::any(P::less(d.magnitude, smallest));
    // Infinite in a lane whose q is zero, whose results are not kept.
    d.reciprocal = P::divide(P::broadcast(1.0), d.magnitude);
    d.sign = P::exclusiveOr(q, d.magnitude);
    return true;
}

// The vector at x through one step.
template <typename P, bool SomeKept>
NALVEX_FUSED_INLINE typename P::Vector stepOfLanes(const double* x, double pivot, const LaneDivisors<P>& d) {
    const typename P::Vector old = P::load(x);
    const typename P::Vector quotient = P::exclusiveOr(quotientOfMagnitudes<P>(old, d.magnitude, d.reciprocal), d.sign);
    const typename P::Vector result = P::subtract(quotient, P::broadcast(pivot));
    return SomeKept ? P::select(d.eliminated, result, old) : result;
}

// The `count` vectors from x through one step; where Checked, false when
// one of the results may be a non-zero below tinyMagnitude (the least
// magnitude of the results is below it in some lane).
template <typename P, bool SomeKept, bool Checked>
NALVEX_FUSED_INLINE bool stepOfRows(double* x, std::int32_t count, const double* pivot, const LaneDivisors<P>& d) {
    typename P::Vector least = P::broadcast(tinyMagnitude);
#pragma GCC unroll 4
    for (std::int32_t c = 0; c < count; ++c) {
        const typename P::Vector result = stepOfLanes<P, SomeKept>(x + c * P::lanes, pivot[c], d);
        if constexpr (Checked) least = P::minimum(P::magnitude(result), least);
        P::store(x + c * P::lanes, result);
    }
    return !Checked || !P::any(P::less(least, P::broadcast(tinyMagnitude)));
}

// Step s over the columns after s + 1, checked where Checked: false when
// the guard may decline (the caller then looks closer).
template <typename P, bool Checked>
NALVEX_FUSED_INLINE bool restOfStep(double* x, std::int32_t count, const double* pivot, const LaneDivisors<P>& d) {
    if (d.someKept) return stepOfRows<P, true, Checked>(x, count, pivot, d);
    return stepOfRows<P, false, Checked>(x, count, pivot, d);
}

template <typename P>
[[NALVEX_FUSED_TARGET]] bool eliminateRowsInColumns(double* block, std::int32_t width, const double* const* pivotRows,
                                                   bool pivotRowsFreeOfTiny, std::uint64_t& used) {
    constexpr std::int32_t lanes = P::lanes;
    if (!pivotRowsFreeOfTiny || !clearVectors<P>(block, width)) return false;
    std::uint64_t steps = 0;
    LaneDivisors<P> d;
    if (!prepareLanes<P>(block, d)) return false;
    for (std::int32_t s = 0; s < width; ++s) {
        const LaneDivisors<P> now = d;
        if (s + 1 < width) {
            double* next = block + (s + 1) * lanes;
            if (now.any) {
                const typename P::Vector q = now.someKept ? stepOfLanes<P, true>(next, pivotRows[s][s + 1], now)
                                                          : stepOfLanes<P, false>(next, pivotRows[s][s + 1], now);
                P::store(next, q);
            }
            if (!prepareLanes<P>(next, d)) return false;
        }
        double* rest = block + (s + 2) * lanes;
        const std::int32_t count = width - 2 - s;
        // The columns after the next step's get checked as the steps since
        // the last check leave them, at fixed steps: a step that no row
        // takes changes nothing, but skipping its check would let the next
        // one come more than stepsPerCheck steps after the last.
        const bool checked = (s + 2) % stepsPerCheck == 0;
        if (!now.any) {
            if (checked && !clearVectors<P>(rest, count)) return false;
            continue;
        }
        steps |= std::uint64_t{1} << s;
        const double* pivot = pivotRows[s] + s + 2;
        if (checked) {
            if (!restOfStep<P, true>(rest, count, pivot, now) && !clearVectors<P>(rest, count)) return false;
        } else if (count > 0) {
            restOfStep<P, false>(rest, count, pivot, now);
        }
    }
    if (anyNaNVectors<P>(block, width)) return false;
    used |= steps;
    return true;
}

}  // namespace fused

// The kernels of the packet type P, with the sizes that follow from it.
template <typename P>
constexpr RowKernels fusedKernels() {
    constexpr std::int32_t chunk = P::eliminationVectors * P::lanes;
    static_assert(P::tileColumns % chunk == 0, "a tile is a whole number of elimination chunks");
    static_assert(P::pairVectors == 0 || P::tileColumns % (P::pairVectors * P::lanes) == 0,
                  "a tile is a whole number of a pair's chunks");
    static_assert(sizeof(typename P::DividerVector) == P::lanes * sizeof(double), "the divider's vectors are as wide");
    static_assert(P::lanes <= mostLanes, "a block of rows at once has room for mostLanes rows");
    return RowKernels{fused::eliminate<P>,
                      fused::eliminatePair<P>,
                      fused::eliminateThenDivide<P>,
                      fused::divide<P>,
                      fused::divideBySequence<P>,
                      fused::eliminateRowsInColumns<P>,
                      KernelSizes{P::lanes, chunk, P::tileColumns}};
}

}  // namespace
