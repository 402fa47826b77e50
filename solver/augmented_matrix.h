#pragma once

#include <cstddef>
#include <cstdint>

// The augmented matrix of n equations in n unknowns: n rows of n+1 doubles,
// the coefficients of unknowns 0..n-1 followed by the right-hand side.
// The literal row operations below move rows only by copying their values;
// the fast solver exchanges the row pointers in the table instead. Either way
// the table and the rows stay one block, which release frees as a whole.
struct AugmentedMatrix {
    std::int32_t unknownCount = 0;
    double** rows = nullptr;
};

// Obtains the row table and n rows of n+1 uninitialised doubles. Returns false,
// leaving the matrix empty, when n < 1, when the size does not fit in memory
// arithmetic, or when the allocator refuses.
bool allocate(AugmentedMatrix& matrix, std::int32_t unknownCount);

// The bytes allocate obtains for n unknowns; 0 when n < 1 or when the size
// does not fit in size_t.
std::size_t matrixBytes(std::int32_t unknownCount);

// Releases what allocate obtained and leaves the matrix empty.
void release(AugmentedMatrix& matrix);

inline double& element(AugmentedMatrix& matrix, std::int32_t row, std::int32_t column) {
    return matrix.rows[row][column];
}

// Moves the values of row i to row n-1 and those of rows i+1..n-1 up by one:
// a cyclic rotation of rows i..n-1, not an exchange. It obtains a scratch
// row of rotationScratchBytes(n) while it runs (without it, it goes column
// by column).
void rotateUp(AugmentedMatrix& matrix, std::int32_t i);
std::size_t rotationScratchBytes(std::int32_t unknownCount);

// For k from n down to 0: row_r[k] /= row_r[c], reading row_r[c] afresh each
// step, so entries left of c are divided by the new value (1).
void divideByOwnEntry(AugmentedMatrix& matrix, std::int32_t r, std::int32_t c);

// For k from n down to 0: row_r[k] /= v, with v fixed.
void divideByValue(AugmentedMatrix& matrix, std::int32_t r, double v);

// For k from n down to 0: row_t[k] -= row_s[k].
void subtractRow(AugmentedMatrix& matrix, std::int32_t t, std::int32_t s);
