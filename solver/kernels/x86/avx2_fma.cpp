// The Avx2Fma set: the kernels that divide without the divider
// (fused_division.h), four doubles to a vector in AVX2 registers, where the
// processor has AVX2 and FMA.

#include <immintrin.h>

#define NALVEX_FUSED_TARGET gnu::target("avx2,fma")
#include "solver/kernels/fused_division.h"
#include "solver/kernels/kernel_set.h"

#include <cstdint>

namespace {

struct Avx2Fma {
    using Vector = __m256d;
    using Mask = __m256d;  // all ones in a lane that is true
    using DividerVector = double __attribute__((vector_size(32)));

    static constexpr std::int32_t lanes = 4;
    // Twelve chains keep both fused pipes busy; with the divisor's three
    // vectors and one temporary they fill the sixteen registers without
    // spilling. A division alone measured fastest with eight vectors, the
    // guard's work beside them; a sequence is one long chain a vector, and
    // twelve fit beside a divisor's two vectors.
    static constexpr std::int32_t eliminationVectors = 12;  // 48 entries
    // Sixteen registers are too few for two rows (pairs of four vectors
    // were slower): they go one by one.
    static constexpr std::int32_t pairVectors = 0;
    static constexpr std::int32_t divisionVectors = 8;
    static constexpr std::int32_t sequenceVectors = 12;
    // No room for more in the last chunk of a sequence.
    static constexpr std::int32_t sequenceRestVectors = 12;
    // Sixteen chunks, and six pivot pieces (a tile of 512 ended in a chunk
    // of 32 entries, too few chains to hide the latency of a step, and
    // measured 4-5% slower).
    static constexpr std::int32_t tileColumns = 768;
    // A span's last entries as one masked vector beside the others: with the
    // tiles of 768, faster than tiles of 384 and the divider for them
    // (docs/kernel-sets.md).
    static constexpr bool maskedTails = true;

    // All ones in the lanes [0, count).
    NALVEX_FUSED_INLINE static __m256i first(std::int32_t count) {
        return _mm256_cmpgt_epi64(_mm256_set1_epi64x(count), _mm256_setr_epi64x(0, 1, 2, 3));
    }

    NALVEX_FUSED_INLINE static Vector load(const double* p) { return _mm256_loadu_pd(p); }
    NALVEX_FUSED_INLINE static void store(double* p, Vector v) { _mm256_storeu_pd(p, v); }
    NALVEX_FUSED_INLINE static Vector loadFirst(const double* p, std::int32_t count) {
        const __m256i mask = first(count);
        return _mm256_blendv_pd(_mm256_set1_pd(1.0), _mm256_maskload_pd(p, mask), _mm256_castsi256_pd(mask));
    }
    NALVEX_FUSED_INLINE static void storeFirst(double* p, Vector v, std::int32_t count) {
        _mm256_maskstore_pd(p, first(count), v);
    }
    NALVEX_FUSED_INLINE static Vector broadcast(double a) { return _mm256_set1_pd(a); }
    NALVEX_FUSED_INLINE static Vector multiply(Vector a, Vector b) { return _mm256_mul_pd(a, b); }
    NALVEX_FUSED_INLINE static Vector multiplySubtract(Vector a, Vector b, Vector c) { return _mm256_fmsub_pd(a, b, c); }
    NALVEX_FUSED_INLINE static Vector negativeMultiplyAdd(Vector a, Vector b, Vector c) {
        return _mm256_fnmadd_pd(a, b, c);
    }
    NALVEX_FUSED_INLINE static Vector subtract(Vector a, Vector b) { return _mm256_sub_pd(a, b); }
    NALVEX_FUSED_INLINE static Vector add(Vector a, Vector b) { return _mm256_add_pd(a, b); }
    NALVEX_FUSED_INLINE static Vector exclusiveOr(Vector a, Vector b) { return _mm256_xor_pd(a, b); }
    NALVEX_FUSED_INLINE static Vector magnitude(Vector a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
    NALVEX_FUSED_INLINE static Vector minimum(Vector a, Vector b) { return _mm256_min_pd(a, b); }
    NALVEX_FUSED_INLINE static Mask less(Vector a, Vector b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
    NALVEX_FUSED_INLINE static Mask greater(Vector a, Vector b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
    NALVEX_FUSED_INLINE static Mask notANumber(Vector a) { return _mm256_cmp_pd(a, a, _CMP_UNORD_Q); }
    NALVEX_FUSED_INLINE static Mask both(Mask a, Mask b) { return _mm256_and_pd(a, b); }
    NALVEX_FUSED_INLINE static bool any(Mask m) { return _mm256_movemask_pd(m) != 0; }
    NALVEX_FUSED_INLINE static Vector divide(Vector a, Vector b) { return _mm256_div_pd(a, b); }
    NALVEX_FUSED_INLINE static Vector select(Mask m, Vector a, Vector b) { return _mm256_blendv_pd(b, a, m); }
};

bool available() noexcept {
    __builtin_cpu_init();  // the check may come before the constructors that would do it
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

}  // namespace

NALVEX_DEFINE_KERNEL_SET(avx2FmaKernelSet){.name = "Avx2Fma",
                                           .preference = 40,
                                           .available = available,
                                           .needs = "AVX2 and FMA",
                                           .fused = true,
                                           .kernels = fusedKernels<Avx2Fma>()};
