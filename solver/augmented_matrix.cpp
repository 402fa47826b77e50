// The augmented matrix's one block and its literal row operations.

#include "solver/augmented_matrix.h"

#include <cstdlib>
#include <cstring>
#include <limits>

// The table of n row pointers followed by n rows of n+1 doubles.
std::size_t matrixBytes(std::int32_t n) {
    if (n < 1) return 0;
    constexpr std::size_t maxSize = std::numeric_limits<std::size_t>::max();
    const auto rowCount = static_cast<std::size_t>(n);
    const std::size_t rowLength = rowCount + 1;
    if (rowLength > maxSize / sizeof(double)) return 0;
    const std::size_t rowBytes = rowLength * sizeof(double);
    if (rowCount != 0 && rowBytes > maxSize / rowCount) return 0;
    const std::size_t dataBytes = rowBytes * rowCount;
    if (rowCount > maxSize / sizeof(double*)) return 0;
    const std::size_t tableBytes = rowCount * sizeof(double*);
    if (dataBytes > maxSize - tableBytes) return 0;
    return tableBytes + dataBytes;
}

bool allocate(AugmentedMatrix& matrix, std::int32_t unknownCount) {
    matrix = AugmentedMatrix{};
    if (unknownCount < 1) return false;
    const std::size_t bytes = matrixBytes(unknownCount);
    if (bytes == 0) return false;
    // One block: the table first, then the rows in row order. The table is a
    // multiple of 8 bytes, so the rows stay aligned for doubles.
    //
    // The block stays on ordinary pages: on huge pages it solved no faster
    // and took longer to fill. Windows gives large pages only to a process
    // that may lock pages in memory, which a console user may not.
    void* block = std::malloc(bytes);
    if (block == nullptr) return false;
    auto** table = static_cast<double**>(block);
    auto* data = reinterpret_cast<double*>(table + unknownCount);
    const std::size_t rowLength = static_cast<std::size_t>(unknownCount) + 1;
    for (std::int32_t r = 0; r < unknownCount; ++r) table[r] = data + rowLength * static_cast<std::size_t>(r);
    matrix.unknownCount = unknownCount;
    matrix.rows = table;
    return true;
}

void release(AugmentedMatrix& matrix) {
    std::free(matrix.rows);
    matrix = AugmentedMatrix{};
}

std::size_t rotationScratchBytes(std::int32_t n) { return n < 1 ? 0 : (static_cast<std::size_t>(n) + 1) * sizeof(double); }

void rotateUp(AugmentedMatrix& matrix, std::int32_t i) {
    const std::int32_t n = matrix.unknownCount;
    const std::size_t rowBytes = rotationScratchBytes(n);
    auto* scratch = static_cast<double*>(std::malloc(rowBytes));
    if (scratch == nullptr) {
        // No memory for a scratch row: rotate one column at a time instead.
        // The values end up exactly where the row-wise copy puts them.
        for (std::int32_t k = 0; k <= n; ++k) {
            const double first = matrix.rows[i][k];
            for (std::int32_t r = i; r <= n - 2; ++r) matrix.rows[r][k] = matrix.rows[r + 1][k];
            matrix.rows[n - 1][k] = first;
        }
        return;
    }
    std::memcpy(scratch, matrix.rows[i], rowBytes);
    for (std::int32_t r = i; r <= n - 2; ++r) std::memcpy(matrix.rows[r], matrix.rows[r + 1], rowBytes);
    std::memcpy(matrix.rows[n - 1], scratch, rowBytes);
    std::free(scratch);
}

void divideByOwnEntry(AugmentedMatrix& matrix, std::int32_t r, std::int32_t c) {
    double* row = matrix.rows[r];
    for (std::int32_t k = matrix.unknownCount; k >= 0; --k) row[k] = row[k] / row[c];
}

void divideByValue(AugmentedMatrix& matrix, std::int32_t r, double v) {
    double* row = matrix.rows[r];
    for (std::int32_t k = matrix.unknownCount; k >= 0; --k) row[k] = row[k] / v;
}

void subtractRow(AugmentedMatrix& matrix, std::int32_t t, std::int32_t s) {
    double* target = matrix.rows[t];
    const double* source = matrix.rows[s];
    for (std::int32_t k = matrix.unknownCount; k >= 0; --k) target[k] = target[k] - source[k];
}
