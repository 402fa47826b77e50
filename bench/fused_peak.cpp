#include "fused_peak.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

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

double measureFusedPeakOnAllCores(int threads, double oneCore, double seconds) {
    if (oneCore <= 0 || threads < 1) return 0;
    // Rounds that keep one thread busy for about `seconds` at one core's
    // rate; every thread starts at the same moment and the rate is all of
    // their operations over the time until the last one ends.
    const auto rounds = static_cast<std::int64_t>(oneCore * seconds / (12 * 4));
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
    return static_cast<double>(rounds) * 12 * 4 * threads / elapsed;
}
#else
double measureFusedPeak(double) { return 0; }
double measureFusedPeakOnAllCores(int, double, double) { return 0; }
#endif
