#include "fused_peak.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

// Independent chains x = x * a + b, which stays near b / (1 - a), as many
// as cover the latency on both pipes: twelve of the sixteen AVX2 registers,
// twenty-four of the thirty-two AVX-512 or NEON ones.

namespace {

// One width's chains: `rounds` rounds, the lane operations done returned.
using Chains = std::int64_t (*)(std::int64_t rounds, double& sink);

#if defined(__x86_64__) || defined(__i386__)
[[gnu::noinline, gnu::target("avx2,fma")]] std::int64_t chains4(std::int64_t rounds, double& sink) {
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

[[gnu::noinline, gnu::target("avx512f")]] std::int64_t chains8(std::int64_t rounds, double& sink) {
    const __m512d a = _mm512_set1_pd(0.5);
    const __m512d b = _mm512_set1_pd(0.25);
    __m512d x[24];
    for (int k = 0; k < 24; ++k) x[k] = _mm512_set1_pd(0.1 * k);
    for (std::int64_t r = 0; r < rounds; ++r) {
#pragma GCC unroll 24
        for (int k = 0; k < 24; ++k) x[k] = _mm512_fmadd_pd(x[k], a, b);
    }
    __m512d sum = x[0];
    for (int k = 1; k < 24; ++k) sum = _mm512_add_pd(sum, x[k]);
    double lanes[8];
    _mm512_storeu_pd(lanes, sum);
    sink = 0;
    for (const double lane : lanes) sink += lane;
    return rounds * 24 * 8;
}

Chains chainsOf(int lanes) {
    __builtin_cpu_init();
    if (lanes == 4 && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return chains4;
    if (lanes == 8 && __builtin_cpu_supports("avx512f")) return chains8;
    return nullptr;
}
#elif defined(__aarch64__)
[[gnu::noinline]] std::int64_t chains2(std::int64_t rounds, double& sink) {
    const float64x2_t a = vdupq_n_f64(0.5);
    const float64x2_t b = vdupq_n_f64(0.25);
    float64x2_t x[24];
    for (int k = 0; k < 24; ++k) x[k] = vdupq_n_f64(0.1 * k);
    for (std::int64_t r = 0; r < rounds; ++r) {
#pragma GCC unroll 24
        for (int k = 0; k < 24; ++k) x[k] = vfmaq_f64(b, x[k], a);
    }
    float64x2_t sum = x[0];
    for (int k = 1; k < 24; ++k) sum = vaddq_f64(sum, x[k]);
    sink = vgetq_lane_f64(sum, 0) + vgetq_lane_f64(sum, 1);
    return rounds * 24 * 2;
}

Chains chainsOf(int lanes) { return lanes == 2 ? chains2 : nullptr; }
#else
Chains chainsOf(int) { return nullptr; }
#endif

// Lane operations in one call of `rounds` rounds.
std::int64_t operationsPerRound(int lanes) { return lanes == 4 ? 12 * 4 : 24 * static_cast<std::int64_t>(lanes); }

}  // namespace

double measureFusedPeak(int lanes, double seconds) {
    const Chains chains = chainsOf(lanes);
    if (chains == nullptr) return 0;
    double sink = 0;
    for (std::int64_t rounds = 1 << 16;; rounds *= 2) {
        const auto start = std::chrono::steady_clock::now();
        const std::int64_t operations = chains(rounds, sink);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (elapsed >= seconds) return static_cast<double>(operations) / elapsed;
    }
}

double measureFusedPeakOnAllCores(int lanes, int threads, double oneCore, double seconds) {
    const Chains chains = chainsOf(lanes);
    if (chains == nullptr || oneCore <= 0 || threads < 1) return 0;
    // Rounds that keep one thread busy for about `seconds` at one core's
    // rate; every thread starts at the same moment and the rate is all of
    // their operations over the time until the last one ends.
    const auto rounds = static_cast<std::int64_t>(oneCore * seconds / static_cast<double>(operationsPerRound(lanes)));
    std::atomic<bool> go{false};
    std::vector<double> sinks(static_cast<std::size_t>(threads));
    std::vector<std::thread> team;
    for (int t = 0; t < threads; ++t) {
        team.emplace_back([&, t] {
            while (!go.load(std::memory_order_acquire)) {
            }
            chains(rounds, sinks[static_cast<std::size_t>(t)]);
        });
    }
    const auto start = std::chrono::steady_clock::now();
    go.store(true, std::memory_order_release);
    for (std::thread& member : team) member.join();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return static_cast<double>(rounds * operationsPerRound(lanes)) * threads / elapsed;
}
