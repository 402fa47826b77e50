#pragma once

#include "solver/augmented_matrix.h"
#include "solver/heap_block.h"
#include "solver/kernels/row_kernels.h"
#include "solver/zero_signs.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// The workspace of one fast back substitution, which the rows share while
// the members of a team work them from the bottom up: what each final row
// is, and what a row reads of the rows it subtracts.

// What a row is: still to be worked, or final with the signs of its zeros
// in the bits (and in its buffer), or final after being worked whole (its
// buffer alone tells its values).
enum class RowState : std::int32_t { Pending, FinalWithSigns, FinalWhole };

struct Substitution {
    AugmentedMatrix* matrix = nullptr;
    const RowKernels* kernels = nullptr;
    ZeroSigns signs;
    // One RowState per row; empty when the memory could not be had, and
    // then the rows are worked one after the other, and whole.
    HeapBlock<std::atomic<std::int32_t>> states;
    // Column n of each row final with signs, side by side: a pass reads the
    // answer of the row it subtracts from here, one line for eight rows,
    // rather than from that row's own buffer, a cache miss a pass.
    HeapBlock<double> answers;
    // For each row final with signs, whether any of its zeros is -0. Most
    // are all +0 (forward elimination makes +0), and subtracting those
    // changes no sign, only the pending flip.
    HeapBlock<std::uint8_t> negativeZeros;
    std::atomic<std::int32_t> nextRow{0};  // the next row a member takes, counting down
};

// Opens the workspace on a matrix whose last row is final: every row
// pending but that one, whose zeros (whatever forward elimination left)
// are bits only if they are all zeros. False, with only matrix and kernels
// set, when the memory cannot be had.
bool openSubstitution(Substitution& substitution, AugmentedMatrix& matrix, const RowKernels& kernels);

// The bytes openSubstitution obtains for n unknowns.
std::size_t substitutionBytes(std::int32_t n);

// Releases what openSubstitution obtained.
void closeSubstitution(Substitution& substitution);

// Marks row j final, for the members that wait for it.
void setRowState(Substitution& substitution, std::int32_t j, RowState state);

// The state of row d now. Without states the rows are worked one after the
// other, so every row below the one being worked is final, and whole.
RowState rowState(const Substitution& substitution, std::int32_t d);

// Waits until row d is final.
void waitForRow(const Substitution& substitution, std::int32_t d);
