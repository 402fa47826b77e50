#include "solver/kernels/kernel_loops.h"
#include "solver/kernels/kernel_set.h"

#include <immintrin.h>

#include <cmath>
#include <cstdint>

// The Avx2Fma set, where the processor has AVX2 and FMA: every RowKernels
// entry with the same bits as
// the true divisions and subtractions, in the same order, but with most
// divisions made without the divider, whose throughput would otherwise bound
// the whole solve.
//
// Division by a constant divisor
// ------------------------------
// For a divisor d that stays the same over a span, let m = |d| and
// r = RN(1/m), one true division per span (RN: IEEE rounding to nearest,
// ties to even). Then for each x
//     q0 = RN(x * r)
//     e  = RN(q0 * m - x)     one fused multiply-add, one rounding
//     q  = RN(q0 - e * r)     the same
// q is RN(x / m) whenever r, q0, e and q are normal numbers (the guard below
// makes sure), and x / d is q with the sign bit of d added (an exclusive or,
// which is exact).
//
// Why. Scaling x and m by powers of two changes nothing while every value
// stays normal, so let m and x lie in [1, 2): m = 2uD, x = 2uX with integers
// D, X in [2^(p-1), 2^p), p = 53, u = 2^-p. If D is a power of two, r = 1/m
// and everything is exact. Otherwise r lies in (1/2, 1) (spacing u), and
//     2^(2p-1) = R*D + s,  r = u*R,  s an integer, 0 < |s| < D/2,
// so r = 1/m - u*s/D and, with z = X/D = x/m,
//     x*r = z - 2u^2*X*s/D,          |x*r - z| < u^2*X < u.          (1)
// q0 is a multiple of u (shown below); the exact residual is
// x - q0*m = 2u^2*N with the integer N = D*(z - q0)/u, and e = -2u^2*N',
// N' = N rounded to p bits. Using u*N/D = z - q0 and D*R = 2^(2p-1) - s,
//     q0 - e*r - z = 2u^3*(D*R*(N' - N) - N*s) / D.                  (2)
// q = RN(q0 - e*r) is RN(z) when no rounding boundary of z's binade (the
// midpoints between neighbours) lies between z and q0 - e*r. z itself is
// never one, and its distance to the nearest one is a multiple of a fixed
// step, which (2) has to stay below; the binades next to z's are further
// away than (2) can reach.
//
// Case X >= D: z in [1, 2), spacing 2u, boundaries at odd multiples b of u,
// z - b = u*K/D, K = 2^p*X - (b/u)*D a non-zero integer. By (1) q0 (on
// spacing 2u above 1, u below) is within 2u of z, so N is even (q0 >= 1) or
// z = 1 (q0 = 1 - u, N = D); either way the residual is exact, N' = N, and
// (2) is below |z - b| when 2u^2*|N*s| < |K|. With |N| < 2D and
// |s| <= (D-1)/2 that holds for |K| >= 2; for |K| = 1, (1) leaves q0 only
// the two neighbours of b, so |N| <= D + 1 and 2u^2*|N*s| <= u^2*(D^2-1) < 1.
//
// Case X < D: z in (1/2, 1), spacing u, boundaries at odd multiples b of u/2,
// z - b = u*K/(2D), K = 2^(p+1)*X - (2b/u)*D a non-zero integer. q0 lies in
// [1/2, 1] (a short check of (1) at the ends), so |z - q0| < 3u/2 and
// |N| < 3D/2. The condition is 4u^2*|D*R*(N' - N) - N*s| < |K|.
// - Exact residual (N' = N): 4u^2*|N*s| < 3, enough for |K| >= 3. For
//   |K| <= 2, (1) gives |x*r - z| <= u^2*(D-1)^2/D < u*(1 - 1/D), so q0 is a
//   neighbour of b, |N| <= (D + |K|)/2 < 2^p (exact indeed), and
//   4u^2*|N*s| <= u^2*(D + |K|)*(D - 1) < |K|.
// - Inexact residual (|N| > 2^p and odd, |N' - N| = 1): the left side is
//   below 4u^2*|s|*(|N| + 1) + 2 < 5.01, enough for |K| >= 6. For |K| <= 5,
//   |N| > 2^p needs |z - q0| > u, so q0 is not a neighbour of b, which by
//   (1) needs 2u*X*|s| >= D - 5/2; but X*|s| <= (D-1)^2/2 < 2^(p-1)*(D - 5/2)
//   for every D in (2^(p-1), 2^p) once p >= 4. So that case never happens.
// (The same sequence, simulated exactly in p-bit arithmetic, gives RN(x/m)
// for every pair of significands for each p from 3 to 16.)
//
// Signed zeros: x = ±0 gives q0 = ±0, e = (±0) - (±0) = +0 and
// q = q0 - (+0) = q0, the zero x/m has; the sign of d follows. Taking the
// sign into r instead would give q0 - e*r = -0 - (-0) = +0 for x = +0, d < 0.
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
// the caller has checked them for the whole span (pivotRowClear).
//
// In an elimination twelve vectors are in flight, each one chain of
// dependent operations (a step is about fifteen cycles of latency: multiply,
// two fused operations, exclusive or, subtraction), enough to keep both
// fused pipes busy; the twelve, the divisor's three vectors and one
// temporary fill the sixteen registers without spilling (the pivot row comes
// straight from memory). A division alone is short, and eight vectors, with
// the guard's work beside them, measured faster than more. A sequence of
// divisions is one long chain for each vector (about eleven cycles a step,
// the signs left to the end), so it keeps twelve in flight; with a divisor's
// two vectors and one temporary they fit in the registers. The vectors left
// over at the end of a span are one chunk of their own, so they too run as
// parallel chains.

namespace {

using Double4 = double __attribute__((vector_size(32)));

constexpr std::int32_t lanes = 4;
constexpr std::int32_t chainVectors = 12;     // a chunk of an elimination: 48 entries
constexpr std::int32_t divideVectors = 8;     // a chunk of a division: 32 entries
constexpr std::int32_t stepsPerCheck = 8;     // steps between two checks of x
constexpr std::int32_t stepsPerSegment = 32;  // divisors prepared at a time
constexpr double smallestDivisor = 0x1p-20;
constexpr double largestDivisor = 0x1p20;

struct Divisor {
    __m256d magnitude;   // |d|
    __m256d reciprocal;  // RN(1/|d|)
    __m256d sign;        // d's sign bit in every lane
};

bool fits(double divisor) {
    const double magnitude = std::fabs(divisor);
    return magnitude >= smallestDivisor && magnitude <= largestDivisor;  // false for NaN
}

// reciprocal is RN(1 / |divisor|), or 0 to have it worked out here.
[[gnu::target("avx2,fma")]] Divisor prepare(double divisor, double reciprocal = 0.0) {
    const double magnitude = std::fabs(divisor);
    return Divisor{_mm256_set1_pd(magnitude), _mm256_set1_pd(reciprocal != 0.0 ? reciprocal : reciprocalOf(divisor)),
                   _mm256_set1_pd(std::signbit(divisor) ? -0.0 : 0.0)};
}

// RN(x / |d|) in every lane, for x and d within the guard's ranges.
[[gnu::always_inline, gnu::target("avx2,fma")]] inline __m256d quotientByMagnitude(__m256d x, const Divisor& d) {
    const __m256d q0 = _mm256_mul_pd(x, d.reciprocal);
    const __m256d e = _mm256_fmsub_pd(q0, d.magnitude, x);
    return _mm256_fnmadd_pd(e, d.reciprocal, q0);
}

// RN(x / d) in every lane, for x and d within the guard's ranges.
[[gnu::always_inline, gnu::target("avx2,fma")]] inline __m256d quotient(__m256d x, const Divisor& d) {
    return _mm256_xor_pd(quotientByMagnitude(x, d), d.sign);
}

[[gnu::always_inline, gnu::target("avx2,fma")]] inline __m256d magnitude(__m256d x) {
    return _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
}

// Whether no lane of the N vectors is a non-zero below tinyMagnitude. The
// least magnitude first (NaN lanes do not count); only when it is small,
// which a zero also makes it, are the lanes looked at one kind at a time.
template <std::int32_t N>
[[gnu::always_inline, gnu::target("avx2,fma")]] inline bool clear(const __m256d* x) {
    const __m256d tiny = _mm256_set1_pd(tinyMagnitude);
    __m256d least = magnitude(x[0]);
#pragma GCC unroll 16
    for (std::int32_t v = 1; v < N; ++v) least = _mm256_min_pd(magnitude(x[v]), least);
    if (_mm256_movemask_pd(_mm256_cmp_pd(least, tiny, _CMP_LT_OQ)) == 0) return true;
    for (std::int32_t v = 0; v < N; ++v) {
        const __m256d a = magnitude(x[v]);
        const __m256d small = _mm256_and_pd(_mm256_cmp_pd(a, tiny, _CMP_LT_OQ),
                                            _mm256_cmp_pd(a, _mm256_setzero_pd(), _CMP_GT_OQ));
        if (_mm256_movemask_pd(small) != 0) return false;
    }
    return true;
}

template <std::int32_t N>
[[gnu::always_inline, gnu::target("avx2,fma")]] inline bool clearAt(const double* at) {
    __m256d p[N];
#pragma GCC unroll 16
    for (std::int32_t v = 0; v < N; ++v) p[v] = _mm256_loadu_pd(at + v * lanes);
    return clear<N>(p);
}

// Whether some lane is NaN. A sum of all lanes is NaN then (and also when
// infinities of both signs meet, which only costs a redo).
template <std::int32_t N>
[[gnu::always_inline, gnu::target("avx2,fma")]] inline bool anyNaN(const __m256d* x) {
    __m256d sum = x[0];
#pragma GCC unroll 16
    for (std::int32_t v = 1; v < N; ++v) sum = _mm256_add_pd(sum, x[v]);
    return _mm256_movemask_pd(_mm256_cmp_pd(sum, sum, _CMP_UNORD_Q)) != 0;
}

// Entries [k, k + 4N) through the steps (and the division after them, when
// given) without the divider. False, storing nothing, when the guard sends
// the chunk to true division.
template <std::int32_t N>
[[gnu::always_inline, gnu::target("avx2,fma")]] inline bool eliminateChunk(double* row, std::ptrdiff_t k,
                                                                           const EliminationStep* steps,
                                                                           const Divisor* divisors,
                                                                           std::int32_t stepCount,
                                                                           const Divisor* after, bool pivotsClear) {
    __m256d x[N];
#pragma GCC unroll 16
    for (std::int32_t v = 0; v < N; ++v) x[v] = _mm256_loadu_pd(row + k + v * lanes);
    // The next chunk of the row, which comes from memory, is asked for now:
    // this chunk's steps take far longer than the fetch. (A prefetch past
    // the end of the row never faults.)
#pragma GCC unroll 16
    for (std::int32_t line = 0; line < N * lanes; line += 8) {
        _mm_prefetch(reinterpret_cast<const char*>(row + k + N * lanes + line), _MM_HINT_T0);
    }
    if (!clear<N>(x)) return false;
    // Where every pivot row is known to be clear (the usual case), the loop
    // over the steps is left out altogether: it costs more than a tenth of
    // the chunk's time otherwise.
    if (!pivotsClear) {
        for (std::int32_t s = 0; s < stepCount; ++s) {
            if (!steps[s].pivotRowClear && !clearAt<N>(steps[s].pivotRow + k)) return false;
        }
    }
    for (std::int32_t group = 0; group < stepCount; group += stepsPerCheck) {
        if (group != 0 && !clear<N>(x)) return false;
        const std::int32_t end = stepCount - group < stepsPerCheck ? stepCount : group + stepsPerCheck;
        for (std::int32_t s = group; s < end; ++s) {
            const Divisor& d = divisors[s];
            const double* pivot = steps[s].pivotRow + k;
            // The next step's piece of its pivot row (after the last step,
            // the first step's piece for the next chunk), asked for while
            // this step runs: the pivot rows come from the second-level
            // cache, and without the hint a step waits for some of its
            // lines (measured 4-6% slower).
            const double* next = s + 1 < stepCount ? steps[s + 1].pivotRow + k : steps[0].pivotRow + k + N * lanes;
#pragma GCC unroll 16
            for (std::int32_t line = 0; line < N * lanes; line += 8) {
                _mm_prefetch(reinterpret_cast<const char*>(next + line), _MM_HINT_T0);
            }
            _mm_prefetch(reinterpret_cast<const char*>(next + N * lanes - 1), _MM_HINT_T0);
#pragma GCC unroll 16
            for (std::int32_t v = 0; v < N; ++v) {
                x[v] = _mm256_sub_pd(quotient(x[v], d), _mm256_loadu_pd(pivot + v * lanes));
            }
        }
    }
    if (after != nullptr) {
#pragma GCC unroll 16
        for (std::int32_t v = 0; v < N; ++v) x[v] = quotient(x[v], *after);
    }
    if (anyNaN<N>(x)) return false;
#pragma GCC unroll 16
    for (std::int32_t v = 0; v < N; ++v) _mm256_storeu_pd(row + k + v * lanes, x[v]);
    return true;
}

// A walk over a span in chunks of N vectors, then one chunk of the vectors
// left over (so that they too run as parallel chains), then the last one to
// three entries, which the divider's loop takes. Upward walks go from
// `first`, downward ones from `last` (back substitution reads the entry just
// below a division's span next, so it is ready first). Each chunk goes
// through chunks.template fast<M>(at), M vectors from at; where that
// declines (the guard), and for the last entries, through
// chunks.slow(from, to), true division over [from, to).
enum class Walk { Upward, Downward };

// chunks.fast<count>(at) for a count below N.
template <std::int32_t N, typename Chunks>
[[gnu::always_inline, gnu::target("avx2,fma")]] inline bool fastLeftOver(const Chunks& chunks, std::int32_t count,
                                                                         std::int32_t at) {
    if constexpr (N <= 1) {
        return true;
    } else {
        if (count == N - 1) return chunks.template fast<N - 1>(at);
        return fastLeftOver<N - 1>(chunks, count, at);
    }
}

template <std::int32_t N, Walk W, typename Chunks>
[[gnu::always_inline, gnu::target("avx2,fma")]] inline void walkInChunks(const Chunks& chunks, std::int32_t first,
                                                                         std::int32_t last) {
    constexpr std::int32_t chunk = N * lanes;
    if constexpr (W == Walk::Upward) {
        std::int32_t k = first;
        for (; k + chunk <= last; k += chunk) {
            if (!chunks.template fast<N>(k)) chunks.slow(k, k + chunk);
        }
        const std::int32_t leftOver = (last - k) / lanes;
        if (leftOver > 0) {
            if (!fastLeftOver<N>(chunks, leftOver, k)) chunks.slow(k, k + leftOver * lanes);
            k += leftOver * lanes;
        }
        if (k < last) chunks.slow(k, last);
    } else {
        std::int32_t k = last;
        for (; k - chunk >= first; k -= chunk) {
            if (!chunks.template fast<N>(k - chunk)) chunks.slow(k - chunk, k);
        }
        const std::int32_t leftOver = (k - first) / lanes;
        if (leftOver > 0) {
            if (!fastLeftOver<N>(chunks, leftOver, k - leftOver * lanes)) chunks.slow(k - leftOver * lanes, k);
            k -= leftOver * lanes;
        }
        if (k > first) chunks.slow(first, k);
    }
}

// The chunks of an elimination segment, for walkInChunks.
struct EliminationChunks {
    double* row;
    const EliminationStep* steps;
    const Divisor* divisors;
    std::int32_t stepCount;
    const Divisor* after;  // the division after the steps, or nullptr
    double divisor;        // its value
    bool pivotsClear;      // every step's pivot row is clear of tiny values in the span

    template <std::int32_t N>
    [[gnu::always_inline, gnu::target("avx2,fma")]] inline bool fast(std::int32_t at) const {
        return eliminateChunk<N>(row, at, steps, divisors, stepCount, after, pivotsClear);
    }
    [[gnu::target("avx2,fma")]] void slow(std::int32_t from, std::int32_t to) const {
        rowkernels::eliminateLoop<Double4>(row, from, to, steps, stepCount, after != nullptr, divisor);
    }
};

// At most stepsPerSegment steps over [first, last), then the division when
// divideAfter.
[[gnu::target("avx2,fma")]] void eliminateSegment(double* row, std::int32_t first, std::int32_t last,
                                                  const EliminationStep* steps, std::int32_t stepCount,
                                                  bool divideAfter, double divisor) {
    Divisor divisors[stepsPerSegment];
    Divisor afterSteps;
    bool fast = true;
    bool pivotsClear = true;
    for (std::int32_t s = 0; s < stepCount; ++s) {
        fast = fast && fits(steps[s].divisor);
        pivotsClear = pivotsClear && steps[s].pivotRowClear;
        if (fast) divisors[s] = prepare(steps[s].divisor, steps[s].reciprocal);
    }
    if (divideAfter) {
        fast = fast && fits(divisor);
        if (fast) afterSteps = prepare(divisor);
    }
    if (!fast) {
        rowkernels::eliminateLoop<Double4>(row, first, last, steps, stepCount, divideAfter, divisor);
        return;
    }
    const EliminationChunks chunks{row, steps, divisors, stepCount, divideAfter ? &afterSteps : nullptr, divisor,
                                   pivotsClear};
    walkInChunks<chainVectors, Walk::Upward>(chunks, first, last);
}

[[gnu::target("avx2,fma")]] void eliminateRow(double* row, std::int32_t first, std::int32_t last,
                                              const EliminationStep* steps, std::int32_t stepCount,
                                              bool divideAfter, double divisor) {
    if (stepCount == 0 && !divideAfter) return;
    for (std::int32_t begin = 0;; begin += stepsPerSegment) {
        const std::int32_t count = stepCount - begin < stepsPerSegment ? stepCount - begin : stepsPerSegment;
        const bool lastSegment = begin + count >= stepCount;
        eliminateSegment(row, first, last, steps + begin, count, divideAfter && lastSegment, divisor);
        if (lastSegment) return;
    }
}

template <std::int32_t N>
[[gnu::always_inline, gnu::target("avx2,fma")]] inline bool divideChunk(double* at, const Divisor& d) {
    __m256d x[N];
#pragma GCC unroll 16
    for (std::int32_t v = 0; v < N; ++v) x[v] = _mm256_loadu_pd(at + v * lanes);
    if (!clear<N>(x)) return false;
#pragma GCC unroll 16
    for (std::int32_t v = 0; v < N; ++v) x[v] = quotient(x[v], d);
    if (anyNaN<N>(x)) return false;
#pragma GCC unroll 16
    for (std::int32_t v = 0; v < N; ++v) _mm256_storeu_pd(at + v * lanes, x[v]);
    return true;
}

// The chunks of a division by one divisor, for walkInChunks.
struct DivisionChunks {
    double* row;
    Divisor divisor;
    double value;

    template <std::int32_t N>
    [[gnu::always_inline, gnu::target("avx2,fma")]] inline bool fast(std::int32_t at) const {
        return divideChunk<N>(row + at, divisor);
    }
    [[gnu::target("avx2,fma")]] void slow(std::int32_t from, std::int32_t to) const {
        rowkernels::divideSequenceLoop<Double4>(row, from, to, &value, 1);
    }
};

// From the top of the span down, like the divider's loop.
[[gnu::target("avx2,fma")]] void divideRow(double* row, std::int32_t first, std::int32_t last, double divisor) {
    if (!fits(divisor)) {
        rowkernels::divideSequenceLoop<Double4>(row, first, last, &divisor, 1);
        return;
    }
    const DivisionChunks chunks{row, prepare(divisor), divisor};
    walkInChunks<divideVectors, Walk::Downward>(chunks, first, last);
}

constexpr std::int32_t divisorsPerSegment = 16;  // a chain of divisions alone
constexpr std::int32_t sequenceVectors = 12;     // a chunk of a sequence: 48 entries

// The divisions of a sequence by the magnitudes alone, and the signs of all
// the divisors in one exclusive or at the end: RN is symmetric, so
// RN(RN(x / d1) / d2) = s1*s2 * RN(RN(x / |d1|) / |d2|), signed zeros
// included, and a NaN anywhere sends the chunk to true division anyway.
template <std::int32_t N>
[[gnu::always_inline, gnu::target("avx2,fma")]] inline bool divideSequenceChunk(double* at, const Divisor* divisors,
                                                                                std::int32_t count, __m256d sign) {
    __m256d x[N];
#pragma GCC unroll 16
    for (std::int32_t v = 0; v < N; ++v) x[v] = _mm256_loadu_pd(at + v * lanes);
    if (!clear<N>(x)) return false;
    for (std::int32_t s = 0; s < count; ++s) {
        const Divisor& d = divisors[s];
#pragma GCC unroll 16
        for (std::int32_t v = 0; v < N; ++v) x[v] = quotientByMagnitude(x[v], d);
    }
    if (anyNaN<N>(x)) return false;
#pragma GCC unroll 16
    for (std::int32_t v = 0; v < N; ++v) _mm256_storeu_pd(at + v * lanes, _mm256_xor_pd(x[v], sign));
    return true;
}

// The chunks of a sequence segment, for walkInChunks.
struct SequenceChunks {
    double* row;
    const Divisor* divisors;
    const double* values;
    std::int32_t count;
    __m256d sign;  // the exclusive or of the divisors' signs

    template <std::int32_t N>
    [[gnu::always_inline, gnu::target("avx2,fma")]] inline bool fast(std::int32_t at) const {
        return divideSequenceChunk<N>(row + at, divisors, count, sign);
    }
    [[gnu::target("avx2,fma")]] void slow(std::int32_t from, std::int32_t to) const {
        rowkernels::divideSequenceLoop<Double4>(row, from, to, values, count);
    }
};

// At most divisorsPerSegment divisions in a row: each loses at most 21
// binades of x (none to a subtraction), so sixteen keep every x the chunk
// check let through above 2^(-300 - 15*21), well inside the guard's range.
[[gnu::target("avx2,fma")]] void divideSequenceSegment(double* row, std::int32_t first, std::int32_t last,
                                                       const double* values, std::int32_t count) {
    Divisor divisors[divisorsPerSegment];
    __m256d sign = _mm256_setzero_pd();
    for (std::int32_t s = 0; s < count; ++s) {
        if (!fits(values[s])) {
            rowkernels::divideSequenceLoop<Double4>(row, first, last, values, count);
            return;
        }
        divisors[s] = prepare(values[s]);
        sign = _mm256_xor_pd(sign, divisors[s].sign);
    }
    const SequenceChunks chunks{row, divisors, values, count, sign};
    walkInChunks<sequenceVectors, Walk::Downward>(chunks, first, last);
}

void avx2FmaEliminate(double* row, std::int32_t first, std::int32_t last, const EliminationStep* steps,
                      std::int32_t stepCount) {
    eliminateRow(row, first, last, steps, stepCount, false, 1.0);
}

void avx2FmaEliminateThenDivide(double* row, std::int32_t first, std::int32_t last, const EliminationStep* steps,
                                std::int32_t stepCount, double divisor) {
    eliminateRow(row, first, last, steps, stepCount, true, divisor);
}

void avx2FmaDivide(double* row, std::int32_t first, std::int32_t last, double divisor) {
    divideRow(row, first, last, divisor);
}

void avx2FmaDivideBySequence(double* row, std::int32_t first, std::int32_t last, const double* divisors,
                             std::int32_t count) {
    for (std::int32_t begin = 0; begin < count; begin += divisorsPerSegment) {
        const std::int32_t size = count - begin < divisorsPerSegment ? count - begin : divisorsPerSegment;
        divideSequenceSegment(row, first, last, divisors + begin, size);
    }
}

bool available() noexcept {
    __builtin_cpu_init();  // the check may come before the constructors that would do it
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

}  // namespace

NALVEX_DEFINE_KERNEL_SET(avx2FmaKernelSet){
    "Avx2Fma", 40, available,
    {avx2FmaEliminate, avx2FmaEliminateThenDivide, avx2FmaDivide, avx2FmaDivideBySequence}};
