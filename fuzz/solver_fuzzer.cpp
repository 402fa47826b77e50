// The fast solver against the literal one on small systems built from the
// fuzzer's bytes. The first byte picks the kernel set and the size, every
// further byte one entry from a table of values that reach the unusual
// paths: signed zeros, subnormals, magnitudes whose quotients overflow or
// underflow, the largest double, and small integers that cancel exactly.
// Both forms must give the same status and, after forward elimination,
// every entry the same bits; after back substitution the answers and every
// entry on and left of the diagonal.

#include "solver/augmented_matrix.h"
#include "solver/back_substitution.h"
#include "solver/fast_back_substitution.h"
#include "solver/fast_forward_elimination.h"
#include "solver/forward_elimination.h"
#include "solver/kernels/kernel_registry.h"
#include "tests/test_support.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double values[] = {
    0.0,     -0.0,     1.0,     -1.0,    2.0,     -2.0,    3.0,      0.5,
    -0.25,   7.0,      1e-300,  -1e-300, 1e300,   -1e300,  1e154,    -1e-154,
    1e-310,  -1e-310,  4.9e-324, -4.9e-324, 2.2250738585072014e-308, -2.2250738585072009e-308,
    1.7976931348623157e308,     -1.7976931348623157e308, 0.1,      -1.0 / 3,
    1e200,   1e-200,   6.0,     -3.0,    1e16,    1.0 + 0x1p-52,
};
constexpr unsigned valueCount = sizeof values / sizeof values[0];
// The sizes the first byte picks from: small systems, and a few on either
// side of the end of the first panel of pivots.
constexpr std::int32_t sizes[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                  13, 14, 15, 16, 17, 18, 19, 20, 63, 64, 65, 66};
constexpr std::int32_t sizeCount = sizeof sizes / sizeof sizes[0];

void fail(const char* what, std::int32_t r, std::int32_t c, double literal, double fast) {
    std::fprintf(stderr, "solver: %s at row %d column %d: literal %a, fast %a\n", what, r, c, literal, fast);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // Any set of this build or of the tests; one this processor does not
    // run stands for the best.
    const auto sets = everyKernelSet();
    const KernelSet* chosen = sets[(data[0] / sizeCount) % sets.size()];
    const SolveSettings settings{0, chosen->available() ? chosen : &bestKernelSet()};
    const std::int32_t n = sizes[data[0] % sizeCount];
    ++data;
    --size;

    AugmentedMatrix literal;
    AugmentedMatrix fast;
    if (!allocate(literal, n) || !allocate(fast, n)) std::abort();
    std::size_t next = 0;
    for (std::int32_t r = 0; r < n; ++r) {
        for (std::int32_t c = 0; c <= n; ++c) {
            // Past the fuzzer's bytes the entries are zeros and ones on the
            // diagonal, so short inputs still make whole systems.
            double v = c == r ? 1.0 : 0.0;
            if (next < size) v = values[data[next++] % valueCount];
            literal.rows[r][c] = v;
            fast.rows[r][c] = v;
        }
    }

    const SolveStatus forward = forwardEliminate(literal);
    if (fastForwardEliminate(fast, settings) != forward) fail("forward status differs", -1, -1, 0, 0);
    for (std::int32_t r = 0; r < n; ++r) {
        for (std::int32_t c = 0; c <= n; ++c) {
            if (bits(literal.rows[r][c]) != bits(fast.rows[r][c])) {
                fail("forward elimination leaves other bits", r, c, literal.rows[r][c], fast.rows[r][c]);
            }
        }
    }
    if (forward == SolveStatus::Ok) {
        const SolveStatus back = backSubstitute(literal);
        if (fastBackSubstitute(fast, settings) != back) fail("back substitution status differs", -1, -1, 0, 0);
        if (back == SolveStatus::Ok) {
            for (std::int32_t r = 0; r < n; ++r) {
                for (std::int32_t c = 0; c <= n; ++c) {
                    if (c > r && c < n) continue;  // right of the diagonal nothing is read
                    if (bits(literal.rows[r][c]) != bits(fast.rows[r][c])) {
                        fail("back substitution leaves other bits", r, c, literal.rows[r][c], fast.rows[r][c]);
                    }
                }
            }
        }
    }
    release(literal);
    release(fast);
    return 0;
}
