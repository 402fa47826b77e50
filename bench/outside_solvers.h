#pragma once

#include <string>

// The outside solvers the benchmarks measure against, each dgesv_ (LU
// factorisation with partial pivoting, then the solve) from a library
// loaded by its own path with dlopen(RTLD_LOCAL), never through the system's
// BLAS/LAPACK alternatives: Debian's OpenBLAS (threads set per call), and
// the reference LAPACK over the reference BLAS. Both export dgesv_, so
// neither is linked: each keeps its own symbols to itself.

using DgesvFunction = void (*)(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b,
                               const int* ldb, int* info);

struct OutsideSolver {
    DgesvFunction dgesv = nullptr;
    void (*setThreads)(int) = nullptr;  // OpenBLAS only
    std::string description;            // what was loaded, or why not
};

// Loaded once, on first use; dgesv is null when the library is missing.
const OutsideSolver& openBlas();
const OutsideSolver& referenceLapack();
