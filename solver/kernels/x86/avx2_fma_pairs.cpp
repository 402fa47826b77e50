// The Avx2FmaPairs set, which only the tests run: the eight-lane set's
// logic and sizes (eight_lanes.h) over pairs of AVX2 registers, so that its
// chunks, tails and masks are checked on every processor with AVX2 and FMA,
// AVX-512 or not. No faster than Avx2Fma: the pairs spill.

#include <immintrin.h>

// Supplies the vector operations fusedKernels is built from, each done once on the low and once on
// the high register, so that lane 5 of a value is lane 1 of its high half. Values come from a row
// through load or loadFirst and go back through store or storeFirst. Comparisons give masks, which
// both combines, any tests and select uses to choose between two vectors. The operations keep no
// state, and available must hold before the kernels run.
#define NALVEX_FUSED_TARGET gnu::target("avx2,fma")
#include "solver/kernels/fused_division.h"
#include "solver/kernels/kernel_set.h"
#include "solver/kernels/x86/eight_lanes.h"

#include <cstdint>

namespace {

struct Avx2FmaPairs : EightLanes {
    struct Vector {
        __m256d low, high;  // lanes 0-3, 4-7
    };
    using Mask = Vector;  // all ones in a lane that is true
    using DividerVector = double __attribute__((vector_size(64)));

    // All ones in the lanes [0, count) of a half whose first lane is `from`.
    NALVEX_FUSED_INLINE static __m256i first(std::int32_t count, std::int32_t from) {
        // Compares count with each lane's index: a count of 6 gives all four lanes of the half
        // from 0 and the first two of the half from 4. A count of 0 gives none.
        return _mm256_cmpgt_epi64(_mm256_set1_epi64x(count), _mm256_setr_epi64x(from, from + 1, from + 2, from + 3));
    }
    NALVEX_FUSED_INLINE static __m256d halfFirst(const double* p, __m256i mask) {
        // The masked load doesn't touch memory in lanes that are off, so a tail may end where
        // readable memory does. It leaves 0.0 there, which the blend turns into 1.0, the filler
        // Avx512Fma uses too.
        return _mm256_blendv_pd(_mm256_set1_pd(1.0), _mm256_maskload_pd(p, mask), _mm256_castsi256_pd(mask));
    }

    NALVEX_FUSED_INLINE static Vector load(const double* p) { return Vector{_mm256_loadu_pd(p), _mm256_loadu_pd(p + 4)}; }
    NALVEX_FUSED_INLINE static void store(double* p, Vector v) {
        _mm256_storeu_pd(p, v.low);
        _mm256_storeu_pd(p + 4, v.high);
    }
    NALVEX_FUSED_INLINE static Vector loadFirst(const double* p, std::int32_t count) {
        return Vector{halfFirst(p, first(count, 0)), halfFirst(p + 4, first(count, 4))};
    }
    NALVEX_FUSED_INLINE static void storeFirst(double* p, Vector v, std::int32_t count) {
        // Lanes from count on keep what memory held, so results computed from the filler never
        // reach the row.
        _mm256_maskstore_pd(p, first(count, 0), v.low);
        _mm256_maskstore_pd(p + 4, first(count, 4), v.high);
    }
    NALVEX_FUSED_INLINE static Vector broadcast(double a) { return Vector{_mm256_set1_pd(a), _mm256_set1_pd(a)}; }
    NALVEX_FUSED_INLINE static Vector multiply(Vector a, Vector b) {
        return Vector{_mm256_mul_pd(a.low, b.low), _mm256_mul_pd(a.high, b.high)};
    }
    NALVEX_FUSED_INLINE static Vector multiplySubtract(Vector a, Vector b, Vector c) {
        // a * b - c with a single rounding.
        return Vector{_mm256_fmsub_pd(a.low, b.low, c.low), _mm256_fmsub_pd(a.high, b.high, c.high)};
    }
    NALVEX_FUSED_INLINE static Vector negativeMultiplyAdd(Vector a, Vector b, Vector c) {
        // c - a * b with a single rounding.
        return Vector{_mm256_fnmadd_pd(a.low, b.low, c.low), _mm256_fnmadd_pd(a.high, b.high, c.high)};
    }
    NALVEX_FUSED_INLINE static Vector subtract(Vector a, Vector b) {
        return Vector{_mm256_sub_pd(a.low, b.low), _mm256_sub_pd(a.high, b.high)};
    }
    NALVEX_FUSED_INLINE static Vector add(Vector a, Vector b) {
        return Vector{_mm256_add_pd(a.low, b.low), _mm256_add_pd(a.high, b.high)};
    }
    NALVEX_FUSED_INLINE static Vector exclusiveOr(Vector a, Vector b) {
        return Vector{_mm256_xor_pd(a.low, b.low), _mm256_xor_pd(a.high, b.high)};
    }
    NALVEX_FUSED_INLINE static Vector magnitude(Vector a) {
        // Only the sign bit is set in -0.0, so and-not clears the sign and keeps every other bit.
        const __m256d sign = _mm256_set1_pd(-0.0);
        return Vector{_mm256_andnot_pd(sign, a.low), _mm256_andnot_pd(sign, a.high)};
    }
    NALVEX_FUSED_INLINE static Vector minimum(Vector a, Vector b) {
        // The order of operands matters: where either is NaN the result is b's lane.
        return Vector{_mm256_min_pd(a.low, b.low), _mm256_min_pd(a.high, b.high)};
    }
    NALVEX_FUSED_INLINE static Mask less(Vector a, Vector b) {
        // An ordered comparison, so a lane with a NaN is false, here and in greater.
        return Mask{_mm256_cmp_pd(a.low, b.low, _CMP_LT_OQ), _mm256_cmp_pd(a.high, b.high, _CMP_LT_OQ)};
    }
    NALVEX_FUSED_INLINE static Mask greater(Vector a, Vector b) {
        return Mask{_mm256_cmp_pd(a.low, b.low, _CMP_GT_OQ), _mm256_cmp_pd(a.high, b.high, _CMP_GT_OQ)};
    }
    NALVEX_FUSED_INLINE static Mask notANumber(Vector a) {
        // Only a NaN is unordered with itself.
        return Mask{_mm256_cmp_pd(a.low, a.low, _CMP_UNORD_Q), _mm256_cmp_pd(a.high, a.high, _CMP_UNORD_Q)};
    }
    NALVEX_FUSED_INLINE static Mask both(Mask a, Mask b) {
        return Mask{_mm256_and_pd(a.low, b.low), _mm256_and_pd(a.high, b.high)};
    }
    // movemask reads just the sign bits, enough because a true lane is all ones.
    NALVEX_FUSED_INLINE static bool any(Mask m) { return _mm256_movemask_pd(_mm256_or_pd(m.low, m.high)) != 0; }
    NALVEX_FUSED_INLINE static Vector divide(Vector a, Vector b) {
        return Vector{_mm256_div_pd(a.low, b.low), _mm256_div_pd(a.high, b.high)};
    }
    NALVEX_FUSED_INLINE static Vector select(Mask m, Vector a, Vector b) {
        // blendv takes its second operand where the mask is set, hence b before a.
        return Vector{_mm256_blendv_pd(b.low, a.low, m.low), _mm256_blendv_pd(b.high, a.high, m.high)};
    }
};

bool available() noexcept {
    __builtin_cpu_init();  // the check may come before the constructors that would do it
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

}  // namespace

// The preference is below Sse2's 20 and Avx512Fma's 50.
NALVEX_DEFINE_KERNEL_SET(avx2FmaPairsKernelSet){.name = "Avx2FmaPairs",
                                                .preference = -1,
                                                .available = available,
                                                .needs = "AVX2 and FMA",
                                                .fused = true,
                                                .kernels = fusedKernels<Avx2FmaPairs>()};
