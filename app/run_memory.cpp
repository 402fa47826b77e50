// The most memory a run comes to hold: what each part obtains, added up.

#include "app/run_memory.h"

#include "app/output_writer.h"
#include "input/read_ahead.h"
#include "platform/saturating_add.h"
#include "solver/augmented_matrix.h"
#include "solver/solve.h"

namespace {

// Page tables take 8 bytes for each 4 KiB page the blocks touch, a 512th
// of them; the margin takes twice that, and some room that does not grow.
constexpr std::uint64_t fixedMarginBytes = std::uint64_t{2} << 20;
constexpr std::uint64_t marginShare = 256;

}  // namespace

std::uint64_t runMemoryBytes(const InputReader& in, std::int32_t n, const RunSettings& settings) {
    const std::size_t matrix = matrixBytes(n);
    if (matrix == 0) return 0;
    // The read-ahead has released its buffers and ended its threads before
    // the solve obtains its own, so the larger of the two counts. (With the
    // usual chunks its slots are blocks of 128 KiB, which the allocator maps
    // on their own and hands back to the system as they are freed.)
    const std::uint64_t reading = readAheadBytes(in, n, settings.readAhead);
    const std::uint64_t solving = solveWorkspaceBytes(n, settings.solve);
    std::uint64_t bytes = saturatingAdd(matrix, reading > solving ? reading : solving);
    bytes = saturatingAdd(bytes, InputReader::chunkSize + OutputWriter::bufferSize);
    return saturatingAdd(bytes, fixedMarginBytes + bytes / marginShare);
}
