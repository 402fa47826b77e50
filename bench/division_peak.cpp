/*
 * Measures the double divisions one core completes per second at one, two and four lanes.
 * measureDivisionPeak asks rate for each width, and rate repeats divisionLoop with more rounds
 * until a single run lasts long enough. The three loops share one template and differ in vector
 * type and target.
 */
#include "division_peak.h"

#include <chrono>
#include <cstring>

// Twelve independent chains, each x = c / x, which swings between two values
// and never reaches a subnormal; twelve divisions in flight cover the
// divider's latency on every processor around.

namespace {

// Forced inline so that the body is compiled for its caller's target; on its own it would not get
// avx2Loop's instructions.
template <typename V>
[[gnu::always_inline]] inline std::int64_t chains(std::int64_t rounds, double& sink) {
    constexpr int lanes = sizeof(V) / sizeof(double);
    V x[12];
    V c;
    for (int l = 0; l < lanes; ++l) {
        double one = 1.0 + l * 1e-3, two = 3.0 + l * 1e-3;
        // Lanes are set through memcpy because V may be a plain double, which has no subscript.
        std::memcpy(reinterpret_cast<double*>(&c) + l, &two, sizeof two);
        for (int k = 0; k < 12; ++k) {
            // Chain 5 starts lane 0 at 1.05 with c = 3, goes to about 2.857 and then back.
            double start = one + k * 1e-2;
            std::memcpy(reinterpret_cast<double*>(&x[k]) + l, &start, sizeof start);
        }
    }
    for (std::int64_t r = 0; r < rounds; ++r) {
        x[0] = c / x[0];
        x[1] = c / x[1];
        x[2] = c / x[2];
        x[3] = c / x[3];
        x[4] = c / x[4];
        x[5] = c / x[5];
        x[6] = c / x[6];
        x[7] = c / x[7];
        x[8] = c / x[8];
        x[9] = c / x[9];
        x[10] = c / x[10];
        x[11] = c / x[11];
    }
    double total = 0;
    for (int k = 0; k < 12; ++k) {
        for (int l = 0; l < lanes; ++l) {
            double v;
            std::memcpy(&v, reinterpret_cast<const double*>(&x[k]) + l, sizeof v);
            total += v;
        }
    }
    sink = total;
    return rounds * 12 * lanes;
}

using Double2 = double __attribute__((vector_size(16)));
using Double4 = double __attribute__((vector_size(32)));

[[gnu::noinline]] std::int64_t scalarLoop(std::int64_t rounds, double& sink) { return chains<double>(rounds, sink); }
[[gnu::noinline]] std::int64_t sse2Loop(std::int64_t rounds, double& sink) { return chains<Double2>(rounds, sink); }
[[gnu::noinline, gnu::target("avx2")]] std::int64_t avx2Loop(std::int64_t rounds, double& sink) {
    return chains<Double4>(rounds, sink);
}

double rate(int width, double seconds) {
    double sink = 0;
    std::int64_t rounds = 1 << 16;
    for (;;) {
        const auto start = std::chrono::steady_clock::now();
        const std::int64_t divisions = divisionLoop(width, rounds, sink);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Only the last run counts: asked for 0.1 s, runs of 0.03, 0.06 and 0.12 s give the third
        // one's rate.
        if (elapsed >= seconds) return static_cast<double>(divisions) / elapsed;
        rounds *= 2;
    }
}

}  // namespace

std::int64_t divisionLoop(int width, std::int64_t rounds, double& sink) {
    // Width 4 needs a processor with AVX2, which the caller must check first; widths other than 4
    // and 2 run the scalar loop.
    if (width == 4) return avx2Loop(rounds, sink);
    if (width == 2) return sse2Loop(rounds, sink);
    return scalarLoop(rounds, sink);
}

DivisionPeak measureDivisionPeak(double seconds) {
    DivisionPeak peak;
    peak.scalar = rate(1, seconds / 3);
    peak.sse2 = rate(2, seconds / 3);
    if (__builtin_cpu_supports("avx2")) peak.avx2 = rate(4, seconds / 3);
    return peak;
}
