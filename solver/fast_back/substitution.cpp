// The workspace of a fast back substitution, and the rows' states through
// which members wait for each other.

#include "solver/fast_back/substitution.h"

#include "workers/wait.h"

#include <cstdlib>
#include <new>

// Opening allocates one state, flag and answer for each row, marks the rows pending and settles
// the last one, so that the rows above have something to subtract. After that the states carry the
// coordination: setRowState announces a finished row, and rowState and waitForRow look at it
// before it is subtracted. Null states mean no workspace, and then every row counts as final and
// whole.
std::size_t substitutionBytes(std::int32_t n) {
    if (n < 1) return 0;
    const auto rowCount = static_cast<std::size_t>(n);
    return rowCount * (sizeof(std::atomic<std::int32_t>) + sizeof(std::uint8_t) + sizeof(double)) + signsBytes(n);
}

bool openSubstitution(Substitution& s, AugmentedMatrix& matrix, const RowKernels& kernels) {
    const std::int32_t n = matrix.unknownCount;
    s.matrix = &matrix;
    s.kernels = &kernels;
    const auto rowCount = static_cast<std::size_t>(n);
    s.states = static_cast<std::atomic<std::int32_t>*>(std::malloc(rowCount * sizeof(std::atomic<std::int32_t>)));
    s.negativeZeros = static_cast<std::uint8_t*>(std::malloc(rowCount * sizeof(std::uint8_t)));
    s.answers = static_cast<double*>(std::malloc(rowCount * sizeof(double)));
    if (s.states == nullptr || s.negativeZeros == nullptr || s.answers == nullptr || !allocateSigns(s.signs, n)) {
        // Closing leaves states null, which is what lets the caller's serial loop run the same row
        // code without waiting.
        closeSubstitution(s);
        return false;
    }
    // Memory from malloc holds no atomics yet, so each is constructed before the first store or
    // load.
    for (std::size_t r = 0; r < rowCount; ++r) new (&s.states[r]) std::atomic<std::int32_t>(Pending);
    double* last = matrix.rows[n - 1];
    s.states[n - 1].store(readRowSigns(last, s.signs.rows[n - 1], n - 1) ? FinalWithSigns : FinalWhole,
                          std::memory_order_relaxed);
    s.answers[n - 1] = last[n];
    s.negativeZeros[n - 1] = anySignSet(s.signs.rows[n - 1], signWords(n - 1)) ? 1 : 0;
    // Row n - 1 is final already: with n = 5, members take rows 3, 2, 1, 0.
    s.nextRow.store(n - 2, std::memory_order_relaxed);
    return true;
}

void closeSubstitution(Substitution& s) {
    releaseSigns(s.signs);
    std::free(s.states);
    std::free(s.negativeZeros);
    std::free(s.answers);
    s.states = nullptr;
    s.negativeZeros = nullptr;
    s.answers = nullptr;
}

void setRowState(Substitution& s, std::int32_t j, RowState state) {
    if (s.states != nullptr) announce(s.states[j], state);
}

RowState rowState(const Substitution& s, std::int32_t d) {
    if (s.states == nullptr) return FinalWhole;
    // Acquire keeps the reads of row d's entries from moving ahead of this check.
    return static_cast<RowState>(s.states[d].load(std::memory_order_acquire));
}

void waitForRow(const Substitution& s, std::int32_t d) {
    if (s.states != nullptr) awaitChange(s.states[d], Pending);
}
