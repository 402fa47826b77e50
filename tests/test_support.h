#pragma once

// What the solver's tests and fuzzers share: a double's bits, a seeded
// random source whose values are the same on every platform, and the kernel
// sets of this build as test parameters.

#include "solver/kernels/kernel_registry.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

inline std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }
inline double fromBits(std::uint64_t b) { return std::bit_cast<double>(b); }

// The raw output of mt19937_64 is fixed by the standard; the distributions
// are not, so the mapping to values is done here.
struct Random {
    std::mt19937_64 engine;
    explicit Random(std::uint64_t seed) : engine(seed) {}
    std::uint64_t next() { return engine(); }
    std::int32_t below(std::int32_t bound) { return static_cast<std::int32_t>(next() % static_cast<std::uint64_t>(bound)); }
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    bool chance(double p) { return unit() < p; }
    double sign() { return chance(0.5) ? -1.0 : 1.0; }
    // A random significand in [1, 2) times 2^exponent.
    double scaled(std::int32_t exponent) { return std::ldexp(1.0 + static_cast<double>(next() >> 12) * 0x1.0p-52, exponent); }
};

// The kernel sets that only the tests run (tests/test_kernel_sets.cpp, in
// nalvex_test_kernel_sets): the logic of a set this processor may lack on
// instructions it has, such as the eight-lane set over pairs of AVX2
// registers.
std::vector<const KernelSet*> testKernelSets();

// Every kernel set of this build and every one only the tests run, for
// INSTANTIATE_TEST_SUITE_P (a test skips the sets this processor does not
// run, saying what they need).
inline std::vector<const KernelSet*> everyKernelSet() {
    const auto sets = kernelSets();
    std::vector<const KernelSet*> every(sets.begin(), sets.end());
    for (const KernelSet* set : testKernelSets()) every.push_back(set);
    return every;
}

// Why the test cannot run the set here.
inline std::string whyNotHere(const KernelSet* set) {
    return std::string(set->name) + " needs " + set->needs + ", which this processor (or its system) lacks";
}

// A test name from a kernel set's name and a suffix ("Avx2FmaWith8").
inline std::string kernelSetTestName(const KernelSet* set, const std::string& suffix = "") {
    return std::string(set->name) + suffix;
}
