#pragma once

#include "solver/block_sizes.h"
#include "solver/fast_back/substitution.h"

#include <cstdint>

// One row's way through its passes, from pass n-1 down to j+1, kept so that
// a member can leave the row where its next pass must wait for a row below
// that is not final yet, work on other rows meanwhile, and take it up again
// later: the row's entries see the same operations in the same order however
// often it is left and taken up.
//
// A row goes with the signs of its zeros as bits for as long as they stay
// zeros (row_with_signs.cpp), in sweeps of up to passesPerSweep passes whose
// divisions of the entries below their divisors come in one walk at the
// sweep's end; from a pass that would turn the zeros into NaN (a v that is
// NaN, a w that is zero or NaN, a subtracted row that went whole) it goes
// on whole (whole_row.cpp), after every entry has had exactly the passes
// before that one.
struct RowWork {
    std::int32_t j = 0;
    double* row = nullptr;
    bool whole = false;     // the row goes on whole
    std::int32_t pass = 0;  // the next pass, d
    // With the signs of its zeros as bits:
    std::uint64_t* own = nullptr;  // the bits of its zeros left of j
    std::int32_t words = 0;
    // The divisions turn every zero's sign by the divisor's; that waits in
    // `flip` until the zeros are next subtracted from or written.
    bool flip = false;
    // The current sweep's passes are top down to stop + 1; the divisions of
    // its passes so far, in order, are still owed to the entries
    // [j + 1, stop].
    std::int32_t top = 0;
    std::int32_t stop = 0;
    double divisors[2 * passesPerSweep];
    std::int32_t count = 0;
};

enum class RowStep {
    Paused,    // a sweep's worth of passes is done; the row can go on at once
    Blocked,   // the next pass subtracts a row that is not final yet
    Finished,  // the row is final, and marked so
};

// Sets work up for row j, before its first pass: with the signs of its
// zeros as bits when the entries left of j are all zeros, whole otherwise.
void startRow(Substitution& substitution, std::int32_t j, RowWork& work);

// Takes the row through its passes until it is final (Finished), until the
// next pass subtracts a row that is not final (Blocked, and blockedOn is
// that row; nothing of the pass is done), or to the end of a sweep
// (Paused), so that the caller may turn to a more urgent row.
RowStep advanceRow(Substitution& substitution, RowWork& work, std::int32_t& blockedOn);

// Two rows taken on at once, each as advanceRow would take it, step[r]
// what it came to for work[r]: where both go with the signs of their zeros,
// their passes by turns, so that each fills the other's waits; otherwise
// one after the other.
void advanceRows(Substitution& substitution, RowWork* work[2], std::int32_t* blockedOn[2], RowStep step[2]);

// The ways a row goes, for advanceRow and advanceRows.
bool startRowWithSigns(Substitution& substitution, std::int32_t j, RowWork& work);
RowStep advanceRowWithSigns(Substitution& substitution, RowWork& work, std::int32_t& blockedOn);
void advanceRowsWithSigns(Substitution& substitution, RowWork* work[2], std::int32_t* blockedOn[2], RowStep step[2]);
void startWholeRow(std::int32_t j, RowWork& work, std::int32_t from);
RowStep advanceWholeRow(Substitution& substitution, RowWork& work, std::int32_t& blockedOn);
