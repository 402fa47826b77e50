// The bits of the zeros' signs: their block, and reading and writing them
// against the rows.

#include "solver/zero_signs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// One block, the table first; at most n²/8 bytes of bits, which is a
// sixty-fourth of the matrix.
std::size_t signsBytes(std::int32_t n) {
    if (n < 1) return 0;
    const auto rows = static_cast<std::size_t>(n);
    const auto words = static_cast<std::size_t>(signWords(n));
    // The extra row is the scratch row: n = 100 needs 2 words a row, so 800 + 101 * 16 = 2416
    // bytes.
    return rows * sizeof(std::uint64_t*) + (rows + 1) * words * sizeof(std::uint64_t);
}

bool allocateSigns(ZeroSigns& signs, std::int32_t n) {
    signs = ZeroSigns{};
    if (n < 1) return false;
    const auto rows = static_cast<std::size_t>(n);
    const auto words = static_cast<std::size_t>(signWords(n));
    void* block = std::calloc(1, signsBytes(n));
    if (block == nullptr) return false;
    auto** table = static_cast<std::uint64_t**>(block);
    auto* bits = reinterpret_cast<std::uint64_t*>(table + rows);
    for (std::size_t r = 0; r < rows; ++r) table[r] = bits + r * words;
    signs.rows = table;
    signs.scratch = bits + rows * words;
    return true;
}

void releaseSigns(ZeroSigns& signs) {
    // The table starts the block, so this frees the bits and scratch too, even after its entries
    // were reordered.
    std::free(signs.rows);
    signs = ZeroSigns{};
}

bool readRowSigns(const double* row, std::uint64_t* bits, std::int32_t count) {
    for (std::int32_t c = 0; c < count; ++c) {
        // NaN also fails here; bits of earlier columns are already overwritten by then.
        if (row[c] != 0.0) return false;
        setSignBit(bits, c, std::signbit(row[c]));
    }
    return true;
}

void writeRowSigns(double* row, const std::uint64_t* bits, std::int32_t count) {
    for (std::int32_t c = 0; c < count; ++c) row[c] = signBit(bits, c) ? -0.0 : 0.0;
}

void writeZeroSigns(AugmentedMatrix& matrix, const ZeroSigns& signs, std::int32_t limit) {
    const std::int32_t n = matrix.unknownCount;
    // With limit 3, row 2 gets columns 0 and 1, row 5 columns 0 to 2.
    for (std::int32_t r = 0; r < n; ++r) writeRowSigns(matrix.rows[r], signs.rows[r], std::min(r, limit));
}
