#pragma once

#include "solver/augmented_matrix.h"

#include <cstddef>
#include <cstdint>

// The signs of zeros that the fast solver does not compute: one bit per
// coefficient column of each row, set for -0.0. While every entry left of
// the diagonal is a zero, the literal row operations change those entries
// only in sign (x - y of two zeros is -0 only for -0 - +0; a division by a
// value flips the sign by the value's sign), so the bits follow them exactly
// at a sixty-fourth of the cost, and nothing else is needed to write the
// entries back as the literal form leaves them.
//
// The bit rows are reached through a table, like the matrix's rows, so that
// a rotation of the matrix's row table is repeated on this one.
struct ZeroSigns {
    std::uint64_t** rows = nullptr;
    std::uint64_t* scratch = nullptr;  // one more row, for the phases' own use
};

// Obtains n rows of bits for n columns, and the scratch row, all clear. False, leaving the table
// empty, when the memory cannot be had.
bool allocateSigns(ZeroSigns& signs, std::int32_t n);

// The bytes allocateSigns obtains for n columns; 0 when n < 1.
std::size_t signsBytes(std::int32_t n);

// Releases what allocateSigns obtained and leaves the table empty.
void releaseSigns(ZeroSigns& signs);

inline bool signBit(const std::uint64_t* bits, std::int32_t column) {
    return ((bits[column >> 6] >> (column & 63)) & 1u) != 0;
}

inline void setSignBit(std::uint64_t* bits, std::int32_t column, bool negative) {
    const std::uint64_t mask = std::uint64_t{1} << (column & 63);
    std::uint64_t& word = bits[column >> 6];
    word = negative ? word | mask : word & ~mask;
}

// Words that hold the bits of columns [0, columns).
inline std::int32_t signWords(std::int32_t columns) { return (columns + 63) >> 6; }

// Whether any of the first `words` words has a bit set: some zero is -0.
inline bool anySignSet(const std::uint64_t* bits, std::int32_t words) {
    std::uint64_t any = 0;
    for (std::int32_t k = 0; k < words; ++k) any |= bits[k];
    return any != 0;
}

// Takes the signs of row[0..count): false when one of those entries is not
// a zero, whose value cannot be kept as a bit.
bool readRowSigns(const double* row, std::uint64_t* bits, std::int32_t count);

// Writes the zeros back: row[c] = ±0.0 for c < count, the sign from bit c.
void writeRowSigns(double* row, const std::uint64_t* bits, std::int32_t count);

// The same for every row r of the matrix over its first min(r, limit)
// entries, from row r of the bits. The other entries are not touched.
void writeZeroSigns(AugmentedMatrix& matrix, const ZeroSigns& signs, std::int32_t limit);
