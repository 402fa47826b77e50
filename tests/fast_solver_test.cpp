// The fast solver against the literal one, bit for bit, on seeded systems
// and under every kernel set and team size.

#include "solver/augmented_matrix.h"
#include "solver/back_substitution.h"
#include "solver/fast_back/row_schedule.h"
#include "solver/fast_back/row_work.h"
#include "solver/fast_back/substitution.h"
#include "solver/fast_back_substitution.h"
#include "solver/fast_forward_elimination.h"
#include "solver/forward_elimination.h"
#include "solver/block_sizes.h"
#include "solver/kernels/kernel_registry.h"
#include "tests/test_support.h"
#include "tests/watchdog.h"
#include "workers/worker_team.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <ostream>
#include <random>
#include <string>
#include <vector>

// The fast solver against the literal one on thousands of seeded random
// systems, built to reach every path: zero pivots and rotations, zero
// columns, dependent rows, exact cancellation, negative zeros, and
// magnitudes that overflow to infinity, underflow to zero or to subnormal
// divisors, and make NaN. Every system is compared, whatever it holds: after
// forward elimination every entry bit for bit, after back substitution the
// answers and every entry on and left of the diagonal bit for bit.

namespace {

// n rows of n+1 values, row-major.
struct System {
    std::int32_t n = 0;
    std::vector<double> values;
    double& at(std::int32_t r, std::int32_t c) { return values[static_cast<std::size_t>(r) * (n + 1) + c]; }
};

// How the entries of one system are drawn.
struct Style {
    double zeros;          // share of entries that are zero
    double negativeZeros;  // share of those zeros that are -0.0
    double integers, decimals, wide;  // shares of the kinds of non-zero value; the rest is extreme
};

double drawValue(Random& random, const Style& style) {
    if (random.chance(style.zeros)) return random.chance(style.negativeZeros) ? -0.0 : 0.0;
    double u = random.unit();
    if ((u -= style.integers) < 0) return static_cast<double>(random.below(7) - 3);
    if ((u -= style.decimals) < 0) return static_cast<double>(random.below(20001) - 10000) / 100.0;
    if ((u -= style.wide) < 0) return random.sign() * (1.0 + random.unit()) * std::pow(10.0, random.below(41) - 20);
    // Magnitudes whose quotients and differences overflow, underflow to
    // zero, or leave subnormal divisors.
    static const double extremes[] = {1e300, 1e-300, 1.7e308, 1e-310, 4.9e-324, 1e200, 1e-200, 1e154, 1e-154, 2.2e-308};
    return random.sign() * (1.0 + random.unit()) * extremes[random.below(10)];
}

const Style styles[] = {
    {0.0, 0.0, 0.0, 0.5, 0.5},   // dense decimals and wide values
    {0.3, 0.5, 0.6, 0.4, 0.0},   // small integers: exact cancellation
    {0.7, 0.5, 0.5, 0.5, 0.0},   // sparse: rotations, zero columns
    {0.92, 0.5, 0.5, 0.5, 0.0},  // very sparse
    {0.2, 0.5, 0.2, 0.3, 0.2},   // some extreme magnitudes
    {0.1, 0.5, 0.0, 0.2, 0.0},   // mostly extreme: infinities, NaN
    {0.5, 1.0, 0.5, 0.5, 0.0},   // every zero negative
    {0.4, 0.7, 0.3, 0.0, 0.0},   // zeros and extremes: divisors that underflow to zero
};
constexpr std::int32_t styleCount = sizeof styles / sizeof styles[0];

constexpr std::int32_t kindCount = 10;

// Reshapes a drawn system into one of the forms that reach the unusual
// paths; kind 0 leaves it as drawn.
void reshape(Random& random, System& s, std::int32_t kind) {
    const std::int32_t n = s.n;
    switch (kind) {
        case 1: {  // a permuted triangle: a rotation at almost every pivot
            for (std::int32_t r = 0; r < n; ++r) {
                for (std::int32_t c = 0; c < r; ++c) s.at(r, c) = random.chance(0.5) ? -0.0 : 0.0;
                if (s.at(r, r) == 0.0) s.at(r, r) = 1.0 + random.below(9);
            }
            for (std::int32_t r = n - 1; r > 0; --r) {
                const std::int32_t other = random.below(r + 1);
                for (std::int32_t c = 0; c <= n; ++c) std::swap(s.at(r, c), s.at(other, c));
            }
            break;
        }
        case 2: {  // a zero column
            const std::int32_t c = random.below(n);
            for (std::int32_t r = 0; r < n; ++r) s.at(r, c) = random.chance(0.5) ? -0.0 : 0.0;
            break;
        }
        case 3: {  // a repeated or doubled row: dependent or contradictory
            if (n < 2) break;
            const std::int32_t from = random.below(n);
            const std::int32_t to = random.below(n);
            const double factor = random.chance(0.5) ? 1.0 : -2.0;
            for (std::int32_t c = 0; c < n; ++c) s.at(to, c) = s.at(from, c) * factor;
            break;
        }
        case 4: {  // right-hand sides of zero: solutions of +0 and -0
            for (std::int32_t r = 0; r < n; ++r) s.at(r, n) = random.chance(0.5) ? -0.0 : 0.0;
            break;
        }
        case 5: {  // huge right-hand sides: infinite answers, and NaN from inf - inf
            static const double huge[] = {1.7e308, 1e308, 4e307};
            for (std::int32_t r = 0; r < n; ++r) {
                if (random.chance(0.7)) s.at(r, n) = random.sign() * huge[random.below(3)];
            }
            break;
        }
        case 6: {  // upper triangular with signed zeros below and a tiny or huge
                   // entry here and there: diagonals that underflow to zero in
                   // back substitution, and infinite divisors
            for (std::int32_t r = 0; r < n; ++r) {
                for (std::int32_t c = 0; c < r; ++c) s.at(r, c) = random.chance(0.5) ? -0.0 : 0.0;
                if (s.at(r, r) == 0.0) s.at(r, r) = random.sign() * (random.chance(0.5) ? 1e-300 : 1.0);
                for (std::int32_t c = r + 1; c < n; ++c) {
                    if (random.chance(0.2)) s.at(r, c) = random.sign() * (random.chance(0.5) ? 1e300 : 1e-300);
                }
            }
            break;
        }
        case 8: {  // upper triangular, tiny diagonals under huge entries: in
                   // back substitution w = diagonal / v underflows to a zero
                   // whose sign the zeros left of the diagonal decide
            for (std::int32_t r = 0; r < n; ++r) {
                for (std::int32_t c = 0; c < r; ++c) s.at(r, c) = random.chance(0.5) ? -0.0 : 0.0;
                s.at(r, r) = random.sign() * 1e-300;
                for (std::int32_t c = r + 1; c < n; ++c) {
                    s.at(r, c) = random.chance(0.3) ? random.sign() * 1e300 : (random.chance(0.5) ? -0.0 : 0.0);
                }
                s.at(r, n) = random.sign() * (1.0 + random.below(9));
            }
            break;
        }
        case 9: {  // upper triangular and dense but for one infinite entry
                   // below the diagonal: forward elimination leaves NaN
                   // left of that row's diagonal, and the rows above it that
                   // subtract it in back substitution go to whole-row work
                   // there, most of them in the middle of a sweep of passes
            if (n < 12) break;
            for (std::int32_t r = 0; r < n; ++r) {
                for (std::int32_t c = 0; c < r; ++c) s.at(r, c) = random.chance(0.5) ? -0.0 : 0.0;
                for (std::int32_t c = r; c <= n; ++c) {
                    s.at(r, c) = random.sign() * (1.0 + random.unit()) * std::pow(2.0, random.below(9) - 4);
                }
            }
            const std::int32_t row = n / 2 + random.below(n - n / 2);
            s.at(row, random.below(row - 10 > 0 ? row - 10 : 1)) = random.sign() * std::numeric_limits<double>::infinity();
            break;
        }
        case 7: {  // rows that are sums of others: exact zeros only after elimination
            if (n < 3) break;
            for (std::int32_t r = 0; r < n; ++r) {
                for (std::int32_t c = 0; c <= n; ++c) s.at(r, c) = static_cast<double>(random.below(5) - 2);
            }
            for (std::int32_t t = 0; t < n / 3 + 1; ++t) {
                const std::int32_t to = random.below(n), a = random.below(n), b = random.below(n);
                if (to == a || to == b) continue;
                for (std::int32_t c = 0; c <= n; ++c) s.at(to, c) = s.at(a, c) + s.at(b, c);
            }
            break;
        }
        default:
            break;
    }
}

System drawSystem(Random& random, std::int32_t n, std::int32_t style, std::int32_t kind) {
    System s;
    s.n = n;
    s.values.resize(static_cast<std::size_t>(n) * (n + 1));
    for (double& v : s.values) v = drawValue(random, styles[style]);
    reshape(random, s, kind);
    return s;
}

System drawSystem(Random& random, std::int32_t n) {
    const std::int32_t style = random.below(styleCount);
    return drawSystem(random, n, style, random.below(kindCount));
}

struct Matrix {
    AugmentedMatrix m;
    explicit Matrix(const System& s) {
        EXPECT_TRUE(allocate(m, s.n));
        for (std::int32_t r = 0; r < s.n; ++r) {
            std::memcpy(m.rows[r], s.values.data() + static_cast<std::size_t>(r) * (s.n + 1),
                        sizeof(double) * (s.n + 1));
        }
    }
    Matrix(const Matrix& other) : Matrix(other.values()) {}
    ~Matrix() { release(m); }
    System values() const {
        System s;
        s.n = m.unknownCount;
        for (std::int32_t r = 0; r < s.n; ++r) s.values.insert(s.values.end(), m.rows[r], m.rows[r] + s.n + 1);
        return s;
    }
    double at(std::int32_t r, std::int32_t c) const { return m.rows[r][c]; }
};

struct Coverage {
    int systems = 0, rotated = 0, noSolution = 0, zeroLastPivot = 0, solved = 0;
    int nanLeftAfterForward = 0;    // the literal form divided by q / q = NaN on the way
    int zeroSignsDecide = 0;        // the answers differ from those with the signs of the zeros left of the diagonal flipped
    int negativeZeroAnswers = 0, infiniteAnswers = 0, nanAnswers = 0;
    int wholeInsideASweep = 0;      // a row went to whole-row work with divisions of its sweep still owed
};

// Every entry, bit for bit.
void expectSameAfterForward(const Matrix& literal, const Matrix& fast, const std::string& what) {
    const std::int32_t n = literal.m.unknownCount;
    for (std::int32_t r = 0; r < n; ++r) {
        for (std::int32_t c = 0; c <= n; ++c) {
            ASSERT_EQ(bits(literal.at(r, c)), bits(fast.at(r, c)))
                << what << ": row " << r << " column " << c << ": " << literal.at(r, c) << " vs " << fast.at(r, c);
        }
    }
}

// The answers and every entry on and left of the diagonal, bit for bit.
void expectSameSolution(const Matrix& literal, const Matrix& fast, const std::string& what) {
    const std::int32_t n = literal.m.unknownCount;
    for (std::int32_t r = 0; r < n; ++r) {
        ASSERT_EQ(bits(literal.at(r, n)), bits(fast.at(r, n)))
            << what << ": unknown " << r << ": " << literal.at(r, n) << " vs " << fast.at(r, n);
        for (std::int32_t c = 0; c <= r; ++c) {
            ASSERT_EQ(bits(literal.at(r, c)), bits(fast.at(r, c)))
                << what << ": row " << r << " column " << c << ": " << literal.at(r, c) << " vs " << fast.at(r, c);
        }
    }
}

// The row table after the fast form holds every row buffer exactly once.
void expectPermutationOfRows(const Matrix& fast, const std::vector<double*>& before, bool& rotated) {
    std::vector<double*> after(fast.m.rows, fast.m.rows + fast.m.unknownCount);
    rotated = after != before;
    std::vector<double*> sortedBefore = before;
    std::sort(after.begin(), after.end());
    std::sort(sortedBefore.begin(), sortedBefore.end());
    ASSERT_EQ(after, sortedBefore);
}

// Whether the signs of the zeros left of the diagonal change the answers:
// the literal back substitution once more with all of them flipped.
bool zeroSignsDecide(const Matrix& forwardDone, const Matrix& literalSolved) {
    Matrix flipped(forwardDone);
    const std::int32_t n = flipped.m.unknownCount;
    for (std::int32_t r = 0; r < n; ++r) {
        for (std::int32_t c = 0; c < r; ++c) {
            if (flipped.at(r, c) == 0.0) flipped.m.rows[r][c] = -flipped.at(r, c);
        }
    }
    if (backSubstitute(flipped.m) != SolveStatus::Ok) return false;
    for (std::int32_t r = 0; r < n; ++r) {
        if (bits(flipped.at(r, n)) != bits(literalSolved.at(r, n))) return true;
    }
    return false;
}

// Whether some row of the literal back substitution meets the pass that
// sends the fast form to whole-row work (a NaN v, a w of zero or NaN, or a
// row subtracted that went whole itself) after an earlier pass of the same
// sweep divided it, and with entries below the sweep's divisors: so the
// divisions owed to those entries must be given before the whole-row work.
bool turnsWholeInsideASweep(const Matrix& forwardDone) {
    Matrix m(forwardDone);
    const std::int32_t n = m.m.unknownCount;
    if (m.at(n - 1, n - 1) == 0.0) return false;
    std::vector<char> whole(static_cast<std::size_t>(n), 0), owed(static_cast<std::size_t>(n), 0);
    for (std::int32_t r = 0; r < n; ++r) {
        for (std::int32_t c = 0; c < r; ++c) {
            if (m.at(r, c) != 0.0) whole[static_cast<std::size_t>(r)] = 1;
        }
    }
    const double p = m.at(n - 1, n - 1);
    divideByValue(m.m, n - 1, p);
    bool found = false;
    for (std::int32_t d = n - 1; d >= 1; --d) {
        const bool sweepStarts = (n - 1 - d) % passesPerSweep == 0;
        const std::int32_t top = n - 1 - (n - 1 - d) / passesPerSweep * passesPerSweep;
        for (std::int32_t j = d - 1; j >= 0; --j) {
            const auto row = static_cast<std::size_t>(j);
            if (sweepStarts) owed[row] = 0;
            const double v = m.at(j, d);
            const double w = v != 0.0 ? m.at(j, j) / v : m.at(j, j);
            if (whole[row] == 0 && (std::isnan(v) || w == 0.0 || std::isnan(w) ||
                                    (v != 0.0 && whole[static_cast<std::size_t>(d)] != 0))) {
                whole[row] = 1;
                found = found || (owed[row] != 0 && top - passesPerSweep > j);
            }
            if (v != 0.0 || w != 1.0) owed[row] = 1;
            if (v != 0.0) {
                divideByValue(m.m, j, v);
                subtractRow(m.m, j, d);
            }
            divideByValue(m.m, j, m.at(j, j));
        }
    }
    return found;
}

void compareOn(const System& system, const std::string& what, const SolveSettings& settings, Coverage& coverage) {
    ++coverage.systems;
    Matrix literal(system);
    Matrix fast(system);
    const std::vector<double*> before(fast.m.rows, fast.m.rows + system.n);

    const SolveStatus literalForward = forwardEliminate(literal.m);
    const SolveStatus fastForward = fastForwardEliminate(fast.m, settings);
    ASSERT_EQ(literalForward, fastForward) << what;
    bool rotated = false;
    expectPermutationOfRows(fast, before, rotated);
    if (rotated) ++coverage.rotated;
    ASSERT_NO_FATAL_FAILURE(expectSameAfterForward(literal, fast, what + " forward"));
    if (literalForward == SolveStatus::NoSolution) {
        ++coverage.noSolution;
        return;
    }
    for (std::int32_t r = 0; r < system.n; ++r) {
        for (std::int32_t c = 0; c < r; ++c) {
            if (std::isnan(literal.at(r, c))) {
                ++coverage.nanLeftAfterForward;
                r = system.n;
                break;
            }
        }
    }

    // The fast back substitution on its own too, after the literal forward
    // elimination (the same matrix, bit for bit, but in rows that were
    // copied rather than rotated).
    const Matrix forwardDone(literal);
    Matrix literalThenFast(literal);
    const SolveStatus literalBack = backSubstitute(literal.m);
    ASSERT_EQ(literalBack, fastBackSubstitute(fast.m, settings)) << what;
    ASSERT_EQ(literalBack, fastBackSubstitute(literalThenFast.m, settings)) << what;
    if (literalBack == SolveStatus::ZeroLastPivot) {
        ++coverage.zeroLastPivot;
        return;
    }
    ++coverage.solved;
    ASSERT_NO_FATAL_FAILURE(expectSameSolution(literal, fast, what + " fast"));
    ASSERT_NO_FATAL_FAILURE(expectSameSolution(literal, literalThenFast, what + " fast back substitution"));
    if (zeroSignsDecide(forwardDone, literal)) ++coverage.zeroSignsDecide;
    if (turnsWholeInsideASweep(forwardDone)) ++coverage.wholeInsideASweep;
    for (std::int32_t r = 0; r < system.n; ++r) {
        const double x = literal.at(r, system.n);
        if (x == 0.0 && std::signbit(x)) ++coverage.negativeZeroAnswers;
        if (std::isinf(x)) ++coverage.infiniteAnswers;
        if (std::isnan(x)) ++coverage.nanAnswers;
    }
}

// A kernel set and the number of members that share each phase's rows.
struct Setup {
    const KernelSet* kernels;
    std::int32_t members;
};

class FastSolver : public testing::TestWithParam<Setup> {
protected:
    void SetUp() override {
        if (!GetParam().kernels->available()) GTEST_SKIP() << whyNotHere(GetParam().kernels);
    }
    static SolveSettings settings() { return SolveSettings{GetParam().members, GetParam().kernels}; }
};

// `rounds` random systems of smallest to smallest + spread - 1 unknowns,
// each compared with the literal form.
void compareOnRandomSystems(std::uint64_t seed, int rounds, std::int32_t smallest, std::int32_t spread,
                            const SolveSettings& settings, Coverage& coverage) {
    Random random(seed);
    for (int round = 0; round < rounds; ++round) {
        const std::int32_t n = smallest + random.below(spread);
        const System system = drawSystem(random, n);
        ASSERT_NO_FATAL_FAILURE(compareOn(system, "system " + std::to_string(round) + " (n = " + std::to_string(n) + ")", settings, coverage));
    }
}

// Under the emulator every thread a team starts costs memory that the
// emulator does not give back when the thread ends (some 300 KiB each), and
// each solve starts its teams anew: 4000 systems on teams of 8 grew it to
// 16 GiB. There the teams get an eighth of the systems, enough to show the
// same bits on several threads; one thread keeps the whole corpus.
int randomRounds(std::int32_t members) {
#ifdef NALVEX_TESTS_UNDER_EMULATOR
    if (members != 1) return 500;
#else
    static_cast<void>(members);
#endif
    return 4000;
}

TEST_P(FastSolver, MatchesTheLiteralFormOnRandomSystems) {
    Coverage coverage;
    const int rounds = randomRounds(GetParam().members);
    ASSERT_NO_FATAL_FAILURE(compareOnRandomSystems(20240611, rounds, 1, 40, settings(), coverage));
    // The corpus reaches every path often enough to mean something (the
    // counts are those of 4000 systems, scaled to the systems drawn).
    const auto atLeast = [rounds](int of4000) { return of4000 * rounds / 4000; };
    EXPECT_GT(coverage.rotated, atLeast(300));
    EXPECT_GT(coverage.noSolution, atLeast(300));
    EXPECT_GT(coverage.zeroLastPivot, atLeast(100));
    EXPECT_GT(coverage.solved, atLeast(1000));
    EXPECT_GT(coverage.nanLeftAfterForward, atLeast(50));
    EXPECT_GT(coverage.zeroSignsDecide, atLeast(50));
    EXPECT_GT(coverage.negativeZeroAnswers, atLeast(100));
    EXPECT_GT(coverage.infiniteAnswers, atLeast(10));
    EXPECT_GT(coverage.nanAnswers, atLeast(10));
    EXPECT_GT(coverage.wholeInsideASweep, atLeast(200));
    std::printf("systems %d, rotated %d, no solution %d, zero last pivot %d, solved %d; NaN left of the diagonal %d, "
                "answers decided by the signs of zeros %d; answers -0 %d, infinite %d, NaN %d; "
                "whole rows inside a sweep %d\n",
                coverage.systems, coverage.rotated, coverage.noSolution, coverage.zeroLastPivot, coverage.solved,
                coverage.nanLeftAfterForward, coverage.zeroSignsDecide, coverage.negativeZeroAnswers,
                coverage.infiniteAnswers, coverage.nanAnswers, coverage.wholeInsideASweep);
}

// Systems of two and three panels: the next panel is tried at once while
// the rows below one are finished, and kept or put back.
TEST_P(FastSolver, MatchesTheLiteralFormOnRandomSystemsOfSeveralPanels) {
    Coverage coverage;
    ASSERT_NO_FATAL_FAILURE(compareOnRandomSystems(20261222, 60, 65, 100, settings(), coverage));
    EXPECT_GT(coverage.rotated, 5);
    EXPECT_GT(coverage.solved, 10);
}

TEST_P(FastSolver, MatchesTheLiteralFormAroundThePanelAndWordWidths) {
    // 64 pivots to a panel, 32 steps to a kernel segment and 64 signs to a
    // word of bits: sizes on either side of each, every style and every form.
    Random random(99);
    Coverage coverage;
    for (const std::int32_t n : {7, 8, 9, 31, 32, 33, 63, 64, 65, 66, 97, 127, 128, 129, 130}) {
        for (std::int32_t style = 0; style < styleCount; ++style) {
            for (std::int32_t kind = 0; kind < kindCount; ++kind) {
                const System system = drawSystem(random, n, style, kind);
                ASSERT_NO_FATAL_FAILURE(compareOn(system,
                                                  "n = " + std::to_string(n) + ", style " + std::to_string(style) +
                                                      ", kind " + std::to_string(kind),
                                                  settings(), coverage));
            }
        }
    }
    EXPECT_GT(coverage.solved, 100);
    EXPECT_GT(coverage.nanLeftAfterForward, 10);
    EXPECT_GT(coverage.zeroSignsDecide, 10);
    EXPECT_GT(coverage.wholeInsideASweep, 40);
    std::printf("systems %d, solved %d; NaN left of the diagonal %d, answers decided by the signs of zeros %d, "
                "whole rows inside a sweep %d\n",
                coverage.systems, coverage.solved, coverage.nanLeftAfterForward, coverage.zeroSignsDecide,
                coverage.wholeInsideASweep);
}

// The systems that first showed the fast form printing other values than the
// literal one (rows written as coefficients, then the right-hand side).
struct Family {
    const char* name;
    std::int32_t n;
    std::vector<double> values;
    std::vector<double> answers;  // as the literal form leaves them
};

TEST_P(FastSolver, MatchesTheLiteralFormOnSystemsWhereTheZerosDecide) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = -std::numeric_limits<double>::quiet_NaN();
    const Family families[] = {
        // The sign of a zero divisor comes from a subtraction of signed zeros.
        {"signOfAZeroDivisor", 2, {1e-300, -1e300, 0, -0.0, 1, 1}, {-inf, 1}},
        // An infinite divisor makes the entries left of the diagonal NaN; the
        // whole-row subtraction in back substitution carries it.
        {"infiniteDivisor", 3, {1, 0, 0, 0, 0, 1, 1, 0, 1e-300, 1e300, 0, 0}, {0, nan, -0.0}},
        // A diagonal entry underflows to zero, and dividing the whole row by
        // it turns its zeros into NaN.
        {"diagonalUnderflows", 3, {1, 1, 0, 0, 0, 1e-300, 1e300, 0, 0, 0, 1, 1}, {nan, -inf, 1}},
    };
    for (const Family& family : families) {
        System system;
        system.n = family.n;
        system.values = family.values;
        Coverage coverage;
        ASSERT_NO_FATAL_FAILURE(compareOn(system, family.name, settings(), coverage));
        Matrix fast(system);
        ASSERT_EQ(fastForwardEliminate(fast.m, settings()), SolveStatus::Ok) << family.name;
        ASSERT_EQ(fastBackSubstitute(fast.m, settings()), SolveStatus::Ok) << family.name;
        for (std::int32_t j = 0; j < family.n; ++j) {
            const double x = fast.at(j, family.n);
            const double expected = family.answers[static_cast<std::size_t>(j)];
            if (std::isnan(expected)) {
                EXPECT_TRUE(std::isnan(x)) << family.name << " unknown " << j << ": " << x;
            } else {
                EXPECT_EQ(bits(x), bits(expected)) << family.name << " unknown " << j << ": " << x;
            }
        }
    }
}

TEST_P(FastSolver, MatchesTheLiteralFormOnLargerDenseSystems) {
    // Long rows: the unrolled vector loops, several panels, tails of every length.
    Random random(7);
    Coverage coverage;
    for (const std::int32_t n : {63, 64, 65, 100, 131, 300}) {
        System s;
        s.n = n;
        for (std::int32_t k = 0; k < n * (n + 1); ++k) s.values.push_back(static_cast<double>(random.below(2000001) - 1000000) / 1000.0);
        ASSERT_NO_FATAL_FAILURE(compareOn(s, "dense n = " + std::to_string(n), settings(), coverage));
    }
    EXPECT_EQ(coverage.solved, 6);
}

// A row below a panel tried at once whose division overflows in the
// panel's columns (a q of 1e-300 under an entry of 1e300: the next q is
// infinite) must send the panel back, to be worked pivot by pivot and from
// the infinite q on whole; the literal form's unknowns up to the columns of
// the overflow are then NaN.
// Below the first panel (a row from 64 on), and below the second, which is
// tried while the first is finished (a row from 128 on, zero under the
// first panel so that it meets the overflow only in the second).
TEST_P(FastSolver, MatchesTheLiteralFormWhereARowBelowAPanelTriedAtOnceOverflows) {
    struct Overflow {
        std::int32_t n;
        std::int32_t row;
        std::int32_t column;  // where 1e-300 1e300 stand, zeros before them
    };
    const Overflow cases[] = {{66, 64, 0},    {66, 65, 0},    {100, 80, 0},  {200, 199, 0},
                              {129, 128, 64}, {150, 140, 64}, {200, 199, 64}, {260, 192, 64}};
    Random random(53);
    for (const Overflow& c : cases) {
        System s;
        s.n = c.n;
        for (std::int32_t k = 0; k < c.n * (c.n + 1); ++k) {
            s.values.push_back(static_cast<double>(random.below(2000001) - 1000000) / 1000.0);
        }
        for (std::int32_t k = 0; k < c.column; ++k) s.at(c.row, k) = 0.0;
        s.at(c.row, c.column) = 1e-300;
        s.at(c.row, c.column + 1) = 1e300;
        const std::string what =
            "n = " + std::to_string(c.n) + ", row " + std::to_string(c.row) + " from column " + std::to_string(c.column);
        Coverage coverage;
        ASSERT_NO_FATAL_FAILURE(compareOn(s, what, settings(), coverage));
        EXPECT_EQ(coverage.solved, 1) << what;
        EXPECT_GE(coverage.nanAnswers, c.column + 2) << what << ": the system does not reach the overflow";
    }
}

// A system solved by the literal form, and the rows the fast back
// substitution's members start from: the literal forward elimination's
// matrix, with the last row done as the phase does it before the rows
// above. Not ready where a literal phase does not end Ok.
struct RowsToSubstitute {
    bool forwardDone = false;
    Matrix literal;
    Matrix fast;
    bool ready = false;

    explicit RowsToSubstitute(const System& system) : literal(system), fast(forwardThenCopy(literal, forwardDone)) {
        ready = forwardDone && backSubstitute(literal.m) == SolveStatus::Ok;
        if (!ready) return;
        const std::int32_t n = system.n;
        double* last = fast.m.rows[n - 1];
        const double p = last[n - 1];
        last[n] = last[n] / p;
        last[n - 1] = p / p;
    }

    static Matrix forwardThenCopy(Matrix& m, bool& done) {
        done = forwardEliminate(m.m) == SolveStatus::Ok;
        return Matrix(m);
    }
};

// A member of a team leaves a row where its next pass must wait for a row
// below that is not final, and takes it up later. Here every row is left
// before each row below it that it subtracts (that row marked not final for
// the moment), then taken up again: the answers must be the literal form's
// all the same, on systems that reach every path, NaN and whole rows among
// them.
TEST_P(FastSolver, ARowLeftBeforeAnyPassAndTakenUpAgainEndsAsTheLiteralForm) {
    Random random(31);
    std::int32_t blocks = 0;
    std::int32_t wholeRows = 0;
    for (int round = 0; round < 300; ++round) {
        const System system = drawSystem(random, 2 + random.below(30));
        const std::int32_t n = system.n;
        RowsToSubstitute rows(system);
        if (!rows.ready) continue;
        const Matrix& literal = rows.literal;
        Matrix& fast = rows.fast;
        Substitution s;
        ASSERT_TRUE(openSubstitution(s, fast.m, GetParam().kernels->kernels));
        for (std::int32_t j = n - 2; j >= 0; --j) {
            RowWork work;
            startRow(s, j, work);
            bool justBlocked = false;
            for (;;) {
                // The row it subtracts at its next pass (after it, when it
                // was just left there) is not final while it is advanced.
                const std::int32_t held = justBlocked ? work.pass - 1 : work.pass;
                const bool hold = held > j;
                constexpr auto pending = static_cast<std::int32_t>(RowState::Pending);
                const std::int32_t state = hold ? s.states[held].load() : pending;
                if (hold) s.states[held].store(pending);
                std::int32_t blockedOn = -1;
                const RowStep step = advanceRow(s, work, blockedOn);
                if (hold) s.states[held].store(state);
                if (step == RowStep::Finished) break;
                justBlocked = step == RowStep::Blocked;
                if (justBlocked) {
                    ASSERT_EQ(blockedOn, held) << "row " << j;
                    ASSERT_EQ(work.pass, held) << "row " << j;
                    ++blocks;
                }
            }
            if (rowState(s, j) == RowState::FinalWhole) ++wholeRows;
        }
        closeSubstitution(s);
        ASSERT_NO_FATAL_FAILURE(expectSameSolution(literal, fast, "round " + std::to_string(round)));
    }
    EXPECT_GT(blocks, 10000);
    EXPECT_GT(wholeRows, 20);
}

// Back substitution on a team of two where rows go whole: dense upper
// triangular systems with one infinite entry below the diagonal, so that
// forward elimination leaves NaN left of that row's diagonal and the rows
// above that subtract it go whole. A member's row that waits for a row
// that went whole must be taken up again once that row is final, and a
// member asleep on it woken; were either lost, the members would stop
// moving, and the watchdog names them and the lowest row still pending.
struct WatchedRows {
    Substitution* s = nullptr;
    Watchdog* watchdog = nullptr;
    std::int64_t round = 0;
};

void substituteWatchedRows(void* context, std::int32_t member, std::int32_t members) {
    auto& w = *static_cast<WatchedRows*>(context);
    w.watchdog->note(member, "back substitution: works its rows in the round", w.round);
    substituteRows(w.s, member, members);
    w.watchdog->note(member, "back substitution: out of rows, waits for the end of the round", w.round);
}

// Rows final so far, and the lowest row still pending with the state of
// the row below it, which it may wait for.
std::int64_t rowsFinal(const Substitution& s, std::string& state) {
    static const char* const names[] = {"pending", "final with signs", "final whole"};
    const std::int32_t n = s.matrix->unknownCount;
    std::int64_t final = 0;
    std::int32_t lowestPending = -1;
    for (std::int32_t r = n - 1; r >= 0; --r) {
        if (rowState(s, r) != RowState::Pending) {
            ++final;
        } else if (lowestPending < 0) {
            lowestPending = r;
        }
    }
    state = std::to_string(final) + " of " + std::to_string(n) + " rows final";
    if (lowestPending >= 0 && lowestPending + 1 < n) {
        state += "; the lowest row pending is " + std::to_string(lowestPending) + ", the row below it " +
                 names[s.states[lowestPending + 1].load()];
    }
    return final;
}

TEST(FastBackSubstitution, RowsWaitingForARowThatWentWholeGoOnOnATeamOfTwo) {
    std::mutex watched;
    const Substitution* current = nullptr;
    std::int64_t round = 0;
    Watchdog watchdog("back substitution on a team of two", std::chrono::seconds(5), [&](std::string& state) {
        const std::lock_guard<std::mutex> lock(watched);
        if (current == nullptr) return round << 32;
        std::string rows;
        const std::int64_t final = rowsFinal(*current, rows);
        state = "round " + std::to_string(round) + ": " + rows;
        return (round << 32) + final;
    });
    Random random(61);
    std::int32_t wholeRows = 0;
    for (std::int32_t r = 1; r <= 30; ++r) {
        // The first few large enough that a whole row takes a member long
        // past its spin, so that the other sleeps while it waits for it.
        const std::int32_t size = r <= 4 ? 600 + random.below(100) : 100 + random.below(200);
        const System system = drawSystem(random, size, random.below(styleCount), 9);
        const std::int32_t n = system.n;
        RowsToSubstitute rows(system);
        if (!rows.ready) continue;
        Substitution s;
        ASSERT_TRUE(openSubstitution(s, rows.fast.m, bestKernelSet().kernels));
        {
            const std::lock_guard<std::mutex> lock(watched);
            current = &s;
            round = r;
        }
        WatchedRows work{&s, &watchdog, r};
        WorkerTeam team;
        startTeam(team, 2);
        runTeam(team, substituteWatchedRows, &work, n - 1);
        EXPECT_EQ(team.members, 2) << "the rows were not shared";
        stopTeam(team);
        for (std::int32_t j = 0; j < n; ++j) wholeRows += rowState(s, j) == RowState::FinalWhole;
        {
            const std::lock_guard<std::mutex> lock(watched);
            current = nullptr;
        }
        closeSubstitution(s);
        ASSERT_NO_FATAL_FAILURE(expectSameSolution(rows.literal, rows.fast, "round " + std::to_string(r)));
    }
    EXPECT_GT(wholeRows, 100);
}

// Long enough rows that the columns right of the first panels span
// several of the set's tiles and many pieces of the pivot rows, which
// members finish in any order: dense, and with extremes among them.
TEST_P(FastSolver, MatchesTheLiteralFormWhenTheColumnsSpanSeveralTiles) {
    const std::int32_t tileColumns = GetParam().kernels->kernels.sizes.tileColumns;
    const std::int32_t n = panelWidth + tileColumns + 100;  // a whole tile and a part of another
    ASSERT_GT(n - panelWidth, tileColumns) << "the columns right of the first panel span two tiles";
    Random random(41);
    Coverage coverage;
    for (const std::int32_t style : {0, 2}) {
        const System system = drawSystem(random, n, style, 0);
        ASSERT_NO_FATAL_FAILURE(compareOn(system, "n = " + std::to_string(n) + ", style " + std::to_string(style),
                                          settings(), coverage));
    }
}

TEST_P(FastSolver, RotatesTheRowTableInsteadOfCopyingRows) {
    // Anti-diagonal: at each pivot the row it needs is the last one.
    const std::int32_t n = 6;
    System s;
    s.n = n;
    s.values.assign(static_cast<std::size_t>(n) * (n + 1), 0.0);
    for (std::int32_t r = 0; r < n; ++r) {
        s.at(r, n - 1 - r) = r + 1.0;
        s.at(r, n) = 2.0 * (r + 1);
    }
    Matrix fast(s);
    const std::vector<double*> before(fast.m.rows, fast.m.rows + n);
    ASSERT_EQ(fastForwardEliminate(fast.m, settings()), SolveStatus::Ok);
    // Each row buffer keeps its own values; only the table changed.
    for (std::int32_t r = 0; r < n; ++r) {
        EXPECT_EQ(fast.m.rows[r], before[n - 1 - r]) << r;
        EXPECT_EQ(fast.at(r, r), n - r) << r;
    }
    ASSERT_EQ(fastBackSubstitute(fast.m, settings()), SolveStatus::Ok);
    for (std::int32_t r = 0; r < n; ++r) EXPECT_EQ(fast.at(r, n), 2.0) << r;
}

TEST_P(FastSolver, ZeroColumnLeavesTheRowsWhereTheyWere) {
    const System s{3, {0, 1, 2, 1, 0, 3, 4, 2, -0.0, 5, 6, 3}};
    Matrix fast(s);
    const std::vector<double*> before(fast.m.rows, fast.m.rows + 3);
    EXPECT_EQ(fastForwardEliminate(fast.m, settings()), SolveStatus::NoSolution);
    EXPECT_EQ(std::vector<double*>(fast.m.rows, fast.m.rows + 3), before);
    EXPECT_EQ(fast.values().values, s.values);
}

// The sizes each set cuts the forward phase's work by fit the phase's own:
// a tile is a whole number of the set's chunks, and of the pieces the team
// shares the pivot rows' columns in (a piece that crossed a tile would
// leave the tile's count of pieces wrong).
TEST(KernelSizes, EverySetsTilesAreWholeChunksAndPivotPieces) {
    for (const KernelSet* set : everyKernelSet()) {
        const KernelSizes& sizes = set->kernels.sizes;
        EXPECT_GT(sizes.lanes, 0) << set->name;
        EXPECT_EQ(sizes.chunk % sizes.lanes, 0) << set->name;
        EXPECT_EQ(sizes.tileColumns % sizes.chunk, 0) << set->name;
        EXPECT_EQ(sizes.tileColumns % pivotPieceColumns, 0) << set->name;
    }
}

// Every kernel set on the caller's thread alone, and the best one of this
// processor with teams of 2, 3 and 8 members (more than the rows of the
// smallest systems).
std::vector<Setup> setups() {
    std::vector<Setup> all;
    for (const KernelSet* set : everyKernelSet()) all.push_back(Setup{set, 1});
    for (const std::int32_t members : {2, 3, 8}) all.push_back(Setup{&bestKernelSet(), members});
    return all;
}

INSTANTIATE_TEST_SUITE_P(KernelSets, FastSolver, testing::ValuesIn(setups()),
                         [](const testing::TestParamInfo<Setup>& info) {
                             return kernelSetTestName(info.param.kernels, "With" + std::to_string(info.param.members));
                         });

}  // namespace
