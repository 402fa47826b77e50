// The NeonFma set: the kernels that divide without the divider
// (fused_division.h), two doubles to a vector in NEON registers, which
// every ARM64 processor has, fused multiply-add included.

#include <arm_neon.h>

#define NALVEX_FUSED_TARGET
#include "solver/kernels/fused_division.h"
#include "solver/kernels/kernel_set.h"

#include <cstdint>

namespace {

struct NeonFma {
    using Vector = float64x2_t;
    using Mask = uint64x2_t;  // all ones in a lane that is true
    using DividerVector = double __attribute__((vector_size(16)));

    static constexpr std::int32_t lanes = 2;
    // Twelve chains (a row alone or a sequence), six of each of a pair of
    // rows: what GCC keeps in the thirty-two registers without spilling,
    // the divisors' vectors and the temporaries beside them (sixteen and
    // eight spilled a vector or more a step). Not timed: no ARM64 processor
    // was at hand, only the emulator.
    static constexpr std::int32_t eliminationVectors = 12;  // 24 entries
    static constexpr std::int32_t pairVectors = 6;          // of each row, 12 entries
    static constexpr std::int32_t divisionVectors = 8;
    static constexpr std::int32_t sequenceVectors = 12;
    // The last chunk of a sequence no longer than the others (not timed).
    static constexpr std::int32_t sequenceRestVectors = 12;
    static constexpr std::int32_t tileColumns = 384;
    // A span's last entry, if any, is one for the divider.
    static constexpr bool maskedTails = false;

    NALVEX_FUSED_INLINE static Vector load(const double* p) { return vld1q_f64(p); }
    NALVEX_FUSED_INLINE static void store(double* p, Vector v) { vst1q_f64(p, v); }
    NALVEX_FUSED_INLINE static Vector broadcast(double a) { return vdupq_n_f64(a); }
    NALVEX_FUSED_INLINE static Vector multiply(Vector a, Vector b) { return vmulq_f64(a, b); }
    // NEON fuses only c + a*b and c - a*b: a*b - c is (-c) + a*b, the same
    // operation, zeros included, where -(c - a*b) would give the other zero.
    NALVEX_FUSED_INLINE static Vector multiplySubtract(Vector a, Vector b, Vector c) {
        return vfmaq_f64(vnegq_f64(c), a, b);
    }
    NALVEX_FUSED_INLINE static Vector negativeMultiplyAdd(Vector a, Vector b, Vector c) { return vfmsq_f64(c, a, b); }
    NALVEX_FUSED_INLINE static Vector subtract(Vector a, Vector b) { return vsubq_f64(a, b); }
    NALVEX_FUSED_INLINE static Vector add(Vector a, Vector b) { return vaddq_f64(a, b); }
    NALVEX_FUSED_INLINE static Vector exclusiveOr(Vector a, Vector b) {
        return vreinterpretq_f64_u64(veorq_u64(vreinterpretq_u64_f64(a), vreinterpretq_u64_f64(b)));
    }
    NALVEX_FUSED_INLINE static Vector magnitude(Vector a) { return vabsq_f64(a); }
    NALVEX_FUSED_INLINE static Vector minimum(Vector a, Vector b) { return vminq_f64(a, b); }
    NALVEX_FUSED_INLINE static Mask less(Vector a, Vector b) { return vcltq_f64(a, b); }
    NALVEX_FUSED_INLINE static Mask greater(Vector a, Vector b) { return vcgtq_f64(a, b); }
    NALVEX_FUSED_INLINE static Mask notANumber(Vector a) {
        return vreinterpretq_u64_u32(vmvnq_u32(vreinterpretq_u32_u64(vceqq_f64(a, a))));
    }
    NALVEX_FUSED_INLINE static Mask both(Mask a, Mask b) { return vandq_u64(a, b); }
    NALVEX_FUSED_INLINE static bool any(Mask m) { return vmaxvq_u32(vreinterpretq_u32_u64(m)) != 0; }
    NALVEX_FUSED_INLINE static Vector divide(Vector a, Vector b) { return vdivq_f64(a, b); }
    NALVEX_FUSED_INLINE static Vector select(Mask m, Vector a, Vector b) { return vbslq_f64(m, a, b); }
};

bool everywhere() noexcept { return true; }

}  // namespace

NALVEX_DEFINE_KERNEL_SET(neonFmaKernelSet){.name = "NeonFma",
                                           .preference = 40,
                                           .available = everywhere,
                                           .needs = "",
                                           .fused = true,
                                           .kernels = fusedKernels<NeonFma>()};
