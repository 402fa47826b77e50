#include "app/run_memory.h"

#include "input/read_ahead.h"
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
    // The read-ahead has released its buffers and ended its threads before
    // the solve obtains its own, so the larger of the two counts. (With the
    // usual chunks its slots are blocks of 128 KiB, which the allocator maps
    // on their own and hands back to the system as they are freed; measured:
    // n = 3400 from a file on six processors peaks at 95 MiB, the matrix
    // and the read-ahead.)
    const std::uint64_t reading = readAheadBytes(in, n, settings.readAhead);
    const std::uint64_t solving = solveWorkspaceBytes(n, settings.solve);
    std::uint64_t bytes = add(matrix, reading > solving ? reading : solving);
    bytes = add(bytes, InputReader::chunkSize + OutputWriter::bufferSize);
    return add(bytes, fixedMarginBytes + bytes / marginShare);
}
