// The Avx512Fma set: the kernels that divide without the divider
// (fused_division.h), eight doubles to a vector in AVX-512 registers, where
// the processor has AVX-512F and AVX-512DQ (the exclusive or of doubles).

#include <immintrin.h>

#define NALVEX_FUSED_TARGET gnu::target("avx512f,avx512dq")
#include "solver/kernels/fused_division.h"
#include "solver/kernels/kernel_set.h"
#include "solver/kernels/x86/eight_lanes.h"

#include <cstdint>

namespace {

struct Avx512Fma : EightLanes {
    using Vector = __m512d;
    using Mask = __mmask8;
    using DividerVector = double __attribute__((vector_size(64)));

    // The lanes [0, count) of a mask register.
    NALVEX_FUSED_INLINE static __mmask8 first(std::int32_t count) { return static_cast<__mmask8>((1u << count) - 1); }

    NALVEX_FUSED_INLINE static Vector load(const double* p) { return _mm512_loadu_pd(p); }
    NALVEX_FUSED_INLINE static void store(double* p, Vector v) { _mm512_storeu_pd(p, v); }
    NALVEX_FUSED_INLINE static Vector loadFirst(const double* p, std::int32_t count) {
        return _mm512_mask_loadu_pd(_mm512_set1_pd(1.0), first(count), p);
    }
    NALVEX_FUSED_INLINE static void storeFirst(double* p, Vector v, std::int32_t count) {
        _mm512_mask_storeu_pd(p, first(count), v);
    }
    NALVEX_FUSED_INLINE static Vector broadcast(double a) { return _mm512_set1_pd(a); }
    NALVEX_FUSED_INLINE static Vector multiply(Vector a, Vector b) { return _mm512_mul_pd(a, b); }
    NALVEX_FUSED_INLINE static Vector multiplySubtract(Vector a, Vector b, Vector c) { return _mm512_fmsub_pd(a, b, c); }
    NALVEX_FUSED_INLINE static Vector negativeMultiplyAdd(Vector a, Vector b, Vector c) {
        return _mm512_fnmadd_pd(a, b, c);
    }
    NALVEX_FUSED_INLINE static Vector subtract(Vector a, Vector b) { return _mm512_sub_pd(a, b); }
    NALVEX_FUSED_INLINE static Vector add(Vector a, Vector b) { return _mm512_add_pd(a, b); }
    NALVEX_FUSED_INLINE static Vector exclusiveOr(Vector a, Vector b) { return _mm512_xor_pd(a, b); }
    NALVEX_FUSED_INLINE static Vector magnitude(Vector a) { return _mm512_abs_pd(a); }
    // Unmasked, as _mm512_min_pd, without the undefined vector of that
    // intrinsic, which GCC 12 takes for an uninitialised one.
    NALVEX_FUSED_INLINE static Vector minimum(Vector a, Vector b) { return _mm512_maskz_min_pd(0xff, a, b); }
    NALVEX_FUSED_INLINE static Mask less(Vector a, Vector b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
    NALVEX_FUSED_INLINE static Mask greater(Vector a, Vector b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ); }
    NALVEX_FUSED_INLINE static Mask notANumber(Vector a) { return _mm512_cmp_pd_mask(a, a, _CMP_UNORD_Q); }
    NALVEX_FUSED_INLINE static Mask both(Mask a, Mask b) { return static_cast<Mask>(a & b); }
    NALVEX_FUSED_INLINE static bool any(Mask m) { return m != 0; }
    NALVEX_FUSED_INLINE static Vector divide(Vector a, Vector b) { return _mm512_div_pd(a, b); }
    NALVEX_FUSED_INLINE static Vector select(Mask m, Vector a, Vector b) { return _mm512_mask_blend_pd(m, b, a); }
};

bool available() noexcept {
    __builtin_cpu_init();  // the check may come before the constructors that would do it
    // The compiler's check includes that the system saves the AVX-512 registers.
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
}

}  // namespace

NALVEX_DEFINE_KERNEL_SET(avx512FmaKernelSet){.name = "Avx512Fma",
                                             .preference = 50,
                                             .available = available,
                                             .needs = "AVX-512F and AVX-512DQ",
                                             .fused = true,
                                             .kernels = fusedKernels<Avx512Fma>()};
