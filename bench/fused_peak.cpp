#include "fused_peak.h"

#include <chrono>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace {

// Twelve independent chains x = x * a + b, which stays near b / (1 - a);
// twelve operations in flight cover the latency on both pipes.
[[gnu::noinline, gnu::target("avx2,fma")]] std::int64_t chains(std::int64_t rounds, double& sink) {
    const __m256d a = _mm256_set1_pd(0.5);
    const __m256d b = _mm256_set1_pd(0.25);
    __m256d x[12];
    for (int k = 0; k < 12; ++k) x[k] = _mm256_set1_pd(0.1 * k);
    for (std::int64_t r = 0; r < rounds; ++r) {
#pragma GCC unroll 12
        for (int k = 0; k < 12; ++k) x[k] = _mm256_fmadd_pd(x[k], a, b);
    }
    __m256d sum = x[0];
    for (int k = 1; k < 12; ++k) sum = _mm256_add_pd(sum, x[k]);
    double lanes[4];
    _mm256_storeu_pd(lanes, sum);
    sink = lanes[0] + lanes[1] + lanes[2] + lanes[3];
    return rounds * 12 * 4;
}

}  // namespace

double measureFusedPeak(double seconds) {
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) return 0;
    double sink = 0;
    for (std::int64_t rounds = 1 << 16;; rounds *= 2) {
        const auto start = std::chrono::steady_clock::now();
        const std::int64_t operations = chains(rounds, sink);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (elapsed >= seconds) return static_cast<double>(operations) / elapsed;
    }
}
#else
double measureFusedPeak(double) { return 0; }
#endif
