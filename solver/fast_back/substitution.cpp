// The workspace of a fast back substitution, and the rows' states through
// which members wait for each other.

#include "solver/fast_back/substitution.h"

#include "workers/wait.h"

#include <new>

namespace {

constexpr auto pending = static_cast<std::int32_t>(RowState::Pending);

}  // namespace

std::size_t substitutionBytes(std::int32_t n) {
    if (n < 1) return 0;
    const auto rowCount = static_cast<std::size_t>(n);
    // One state, one flag byte and one answer per row, plus the sign bits: with 4-byte atomics, n
    // = 1000 gives 13000 bytes before signsBytes.
    return rowCount * (sizeof(std::atomic<std::int32_t>) + sizeof(std::uint8_t) + sizeof(double)) + signsBytes(n);
}

bool openSubstitution(Substitution& substitution, AugmentedMatrix& matrix, const RowKernels& kernels) {
    const std::int32_t n = matrix.unknownCount;
    substitution.matrix = &matrix;
    substitution.kernels = &kernels;
    const auto rowCount = static_cast<std::size_t>(n);
    substitution.states = allocateBlock<std::atomic<std::int32_t>>(rowCount);
    substitution.negativeZeros = allocateBlock<std::uint8_t>(rowCount);
    substitution.answers = allocateBlock<double>(rowCount);
    // The first refusal skips the remaining requests; closing then empties states, which is what
    // the three functions at the end test to fall back to row-by-row work.
    if (!substitution.states || !substitution.negativeZeros || !substitution.answers ||
        !allocateSigns(substitution.signs, n)) {
        closeSubstitution(substitution);
        return false;
    }
    // Constructs each atomic in its storage, so this must come before the store that marks row n-1
    // final.
    for (std::size_t r = 0; r < rowCount; ++r) new (&substitution.states[r]) std::atomic<std::int32_t>(pending);
    double* last = matrix.rows[n - 1];
    const RowState lastState =
        readRowSigns(last, substitution.signs.rows[n - 1], n - 1) ? RowState::FinalWithSigns : RowState::FinalWhole;
    substitution.states[n - 1].store(static_cast<std::int32_t>(lastState), std::memory_order_relaxed);
    substitution.answers[n - 1] = last[n];
    substitution.negativeZeros[n - 1] = anySignSet(substitution.signs.rows[n - 1], signWords(n - 1)) ? 1 : 0;
    // Row n-1 is already final, so taking starts one above it; for n = 1 this is -1 and takeRow
    // finds nothing left.
    substitution.nextRow.store(n - 2, std::memory_order_relaxed);
    return true;
}

void closeSubstitution(Substitution& substitution) {
    releaseSigns(substitution.signs);
    substitution.states.reset();
    substitution.negativeZeros.reset();
    substitution.answers.reset();
}

void setRowState(Substitution& substitution, std::int32_t j, RowState state) {
    // Call this only after the row's entries, answer and negative-zero flag are written, because
    // readers use them as soon as they see a final state.
    if (substitution.states) announce(substitution.states[j], static_cast<std::int32_t>(state));
}

RowState rowState(const Substitution& substitution, std::int32_t d) {
    if (!substitution.states) return RowState::FinalWhole;
    // Acquire keeps the caller's reads of that row's data from moving ahead of this check.
    return static_cast<RowState>(substitution.states[d].load(std::memory_order_acquire));
}

void waitForRow(const Substitution& substitution, std::int32_t d) {
    if (substitution.states) awaitChange(substitution.states[d], pending);
}
