#pragma once

#include <cstdint>

// The inner loops of the fast solver, over a span of one row. Each entry goes
// through exactly the IEEE divisions and subtractions the literal row
// operations would give it, in the same order; the vector forms only do
// several entries at once.

// One elimination step: x = x / divisor - pivotRow[k], two roundings.
struct EliminationStep {
    double divisor;
    const double* pivotRow;
    // May be set when pivotRow has no entry in the kernel's span that is a
    // non-zero of magnitude below tinyMagnitude (clearOfTinyValues says so);
    // it spares the Avx2Fma kernels checking the row. False is always right.
    bool pivotRowClear = false;
};

// Below this magnitude (2^-300) a non-zero value sends the Avx2Fma kernels
// to true division.
constexpr double tinyMagnitude = 0x1p-300;

// Whether no entry of row[first, last) is a non-zero of magnitude below
// tinyMagnitude (infinities and NaN count as clear).
bool clearOfTinyValues(const double* row, std::int32_t first, std::int32_t last);

struct RowKernels {
    // For k in [first, last): applies the steps to row[k] in order.
    void (*eliminate)(double* row, std::int32_t first, std::int32_t last, const EliminationStep* steps,
                      std::int32_t stepCount);
    // The same, then row[k] = row[k] / divisor.
    void (*eliminateThenDivide)(double* row, std::int32_t first, std::int32_t last, const EliminationStep* steps,
                                std::int32_t stepCount, double divisor);
    // For k in [first, last): row[k] = row[k] / divisor.
    void (*divide)(double* row, std::int32_t first, std::int32_t last, double divisor);
    // For k in [first, last): row[k] = (row[k] / firstDivisor) / secondDivisor.
    void (*divideTwice)(double* row, std::int32_t first, std::int32_t last, double firstDivisor,
                        double secondDivisor);
    // For k in [first, last): row[k] divided by divisors[0], then by
    // divisors[1], and so on to divisors[count - 1].
    void (*divideBySequence)(double* row, std::int32_t first, std::int32_t last, const double* divisors,
                             std::int32_t count);
};

enum class KernelSet {
    Portable,  // plain scalar loops: any processor, any compiler
    Vector,    // two doubles at a time in the compiler's own vector types,
               // for any processor (NEON on ARM64): the best set where there
               // is no set of the processor's own
    Sse2,      // two doubles at a time: every x86-64 processor
    Avx2,      // four doubles at a time, where the processor has it
    Avx2Fma,   // four at a time, most divisions by a constant divisor made of a
               // multiplication and two fused multiply-adds with the same
               // result; where the processor has AVX2 and FMA
};

// The widest set this processor runs; used unless another is chosen.
KernelSet bestKernelSet();

// Whether this build and this processor can run the set.
bool kernelSetAvailable(KernelSet set);

// Makes the solver use the given set from now on (the tests run every
// available set). Returns false, changing nothing, when it is not available.
bool useKernelSet(KernelSet set);

KernelSet activeKernelSet();

// The set's name as written above ("Avx2Fma").
const char* kernelSetName(KernelSet set);

// The kernels in use: the best set unless useKernelSet chose another.
const RowKernels& rowKernels();
