#include "app/run_memory.h"

#include "console/file_reader.h"
#include "console/output_writer.h"
#include "solver/augmented_matrix.h"
#include "solver/solve.h"

#include <limits>

namespace {

// Page tables take 8 bytes for each 4 KiB page the blocks touch, a 512th
// of them; the margin takes twice that, and some room that does not grow.
constexpr std::uint64_t fixedMarginBytes = std::uint64_t{2} << 20;
constexpr std::uint64_t marginShare = 256;

// a + b, or the largest value when that does not fit.
std::uint64_t add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

std::uint64_t runMemoryBytes(const InputReader& in, std::int32_t n, const RunSettings& settings) {
    const std::size_t matrix = matrixBytes(n);
    if (matrix == 0) return 0;
    // The read-ahead releases its buffers before the solve begins, but the
    // allocator need not hand them back to the system by then: both count.
    std::uint64_t bytes = matrix;
    bytes = add(bytes, readAheadBytes(in, settings.readAhead));
    bytes = add(bytes, solveWorkspaceBytes(n, settings.solve));
    bytes = add(bytes, InputReader::chunkSize + OutputWriter::bufferSize);
    return add(bytes, fixedMarginBytes + bytes / marginShare);
}
