#include "solver/kernels/kernel_registry.h"
#include "solver/kernels/row_kernels.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#define NOMINMAX
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

// Every kernel set against plain scalar divisions and subtractions in the
// order each entry point promises, bit for bit (NaN bits included), on every
// span length up to two of the set's chunks at every offset, on values
// chosen to break division without the divider (quotients a hair from a
// rounding boundary, divisors with all-ones significands, the edges of the
// fused sets' guard, subnormals, zeros of both signs, infinities, NaN), on
// elimination chains built to lose as many binades as the guard allows, on
// spans that end where their memory does, and on a long seeded random run.

namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// Values around every edge that matters to some kernel set.
const std::vector<double>& unusualValues() {
    static const std::vector<double> values = [] {
        std::vector<double> v = {0.0, 1.0, 2.0, 0.5, 3.0, 0.1, 1e300, 1e-300, 1.7976931348623157e308,
                                 0x1p-1022, 0x1p-1074, 0x1.8p-1060, 0x1p-1055, 0x1.8p-1054, 0x1.8p-299, 0x1.fffffffffffffp-1023, 4.9e-324,
                                 0x1p-917, 0x1.fffffffffffffp-918, 0x1p-884, 0x1p-900, 0x1p-300,
                                 0x1.fffffffffffffp-301, 0x1.0000000000001p-300, 0x1p300, 0x1p-320, 0x1p320,
                                 0x1.fffffffffffffp+0, 0x1.fffffffffffffp+1023, 0x1p1000, inf, nan,
                                 fromBits(0x7ff0000000000123u), fromBits(0x7ff8000000abcdefu)};
        const std::size_t count = v.size();
        for (std::size_t k = 0; k < count; ++k) v.push_back(-v[k]);
        return v;
    }();
    return values;
}

// Divisors around the fused sets' guard's edges and the other hard ones.
const std::vector<double>& unusualDivisors() {
    static const std::vector<double> divisors = [] {
        std::vector<double> d = {1.0, 2.0, 0.5, 3.0, 7.0, 0.1, 10.0, 0x1p-20, 0x1p20,
                                 0x1.fffffffffffffp-21, 0x1.0000000000001p20, 0x1.0000000000001p-20,
                                 0x1.fffffffffffffp19, 0x1.fffffffffffffp+0, 0x1.fffffffffffffp-1,
                                 0x1.ffffffffffffep+0, 0x1.fffffffffffffp+10, 0x1.0000000000001p+0,
                                 0x1.5555555555555p+0, 0x1.999999999999ap-4, 1e300, 1e-300, 0x1p-1074,
                                 0x1.fffffffffffffp774, 0x1.fffffffffffffp1000, 0x1p-1000,
                                 0x1p-1022, 0.0, inf, nan, 1.7976931348623157e308};
        const std::size_t count = d.size();
        for (std::size_t k = 0; k < count; ++k) d.push_back(-d[k]);
        return d;
    }();
    return divisors;
}

__extension__ typedef __int128 Wide;

// The inverse of a modulo the odd m.
std::int64_t inverseModulo(std::int64_t a, std::int64_t m) {
    Wide t = 0, newT = 1, r = m, newR = a % m;
    while (newR != 0) {
        const Wide q = r / newR;
        const Wide nextT = t - q * newT;
        t = newT;
        newT = nextT;
        const Wide nextR = r - q * newR;
        r = newR;
        newR = nextR;
    }
    if (t < 0) t += m;
    return static_cast<std::int64_t>(t);
}

// A dividend significand X in [2^52, 2^53) whose quotient by the odd
// divisor significand D lies within |k|/D of its spacing from a rounding
// boundary: 2^54*X = k (mod D) puts X/D that close to an odd multiple of
// 2^-54 (X < D), 2^53*X = k (mod D) to an odd multiple of 2^-53 (X >= D).
// Both the residual and the correction of a division without the divider
// are at their limits there. False when no significand of the kind fits.
bool dividendNearBoundary(std::uint64_t D, std::int64_t k, bool below, std::uint64_t& X) {
    const auto m = static_cast<std::int64_t>(D);
    const std::int64_t power = below ? (std::int64_t{1} << 54) % m : (std::int64_t{1} << 53) % m;
    std::int64_t x = static_cast<std::int64_t>((static_cast<Wide>(((k % m) + m) % m) * inverseModulo(power, m)) % m);
    if (below) {
        if (x < (std::int64_t{1} << 52)) return false;
    } else {
        x += m;
        if (x >= (std::int64_t{1} << 53)) return false;
    }
    X = static_cast<std::uint64_t>(x);
    return true;
}

// An odd divisor significand: random, or with (nearly) all ones.
std::uint64_t oddSignificand(Random& random) {
    if (random.chance(0.25)) return (std::uint64_t{1} << 53) - 1 - 2 * (random.next() & 0x7f);
    return (std::uint64_t{1} << 52) | (random.next() & ((std::uint64_t{1} << 52) - 1)) | 1;
}

// One value for a random run: mostly ordinary or wide, now and then one of
// the unusual ones or a pair member near a boundary.
double drawValue(Random& random) {
    const std::int32_t kind = random.below(10);
    if (kind < 3) return static_cast<double>(random.below(2000001) - 1000000) / 1000.0;
    if (kind < 7) return random.sign() * random.scaled(random.below(661) - 330);
    if (kind < 8) return random.sign() * random.scaled(random.below(2046) - 1022);
    if (kind < 9) return unusualValues()[static_cast<std::size_t>(random.below(static_cast<std::int32_t>(unusualValues().size())))];
    return random.chance(0.5) ? 0.0 : -0.0;
}

double drawDivisor(Random& random) {
    const std::int32_t kind = random.below(10);
    if (kind < 4) return static_cast<double>(random.below(2000001) - 1000000) / 1000.0 + 0.0005;
    if (kind < 7) return random.sign() * random.scaled(random.below(41) - 20);
    if (kind < 8) return random.sign() * random.scaled(random.below(100) - 50);
    return unusualDivisors()[static_cast<std::size_t>(random.below(static_cast<std::int32_t>(unusualDivisors().size())))];
}

// The promised results, as plain scalar operations in the promised order.
void referenceEliminate(std::vector<double>& row, std::int32_t first, std::int32_t last,
                        const std::vector<EliminationStep>& steps, bool divideAfter, double divisor) {
    for (std::int32_t k = first; k < last; ++k) {
        double x = row[static_cast<std::size_t>(k)];
        for (const EliminationStep& s : steps) x = x / s.divisor - s.pivotRow[k];
        if (divideAfter) x = x / divisor;
        row[static_cast<std::size_t>(k)] = x;
    }
}

void referenceDivide(std::vector<double>& row, std::int32_t first, std::int32_t last, double a) {
    for (std::int32_t k = first; k < last; ++k) row[static_cast<std::size_t>(k)] /= a;
}

enum class EntryPoint { Eliminate, EliminatePair, EliminateThenDivide, Divide, DivideBySequence };
const EntryPoint entryPoints[] = {EntryPoint::Eliminate, EntryPoint::EliminatePair, EntryPoint::EliminateThenDivide,
                                  EntryPoint::Divide, EntryPoint::DivideBySequence};

bool takesSteps(EntryPoint e) {
    return e == EntryPoint::Eliminate || e == EntryPoint::EliminatePair || e == EntryPoint::EliminateThenDivide;
}

// An entry point that eliminates, drawn at random.
EntryPoint anElimination(Random& random) {
    const EntryPoint eliminations[] = {EntryPoint::Eliminate, EntryPoint::EliminatePair, EntryPoint::EliminateThenDivide};
    return eliminations[random.below(3)];
}

const char* nameOf(EntryPoint e) {
    switch (e) {
        case EntryPoint::Eliminate:
            return "eliminate";
        case EntryPoint::EliminatePair:
            return "eliminatePair";
        case EntryPoint::EliminateThenDivide:
            return "eliminateThenDivide";
        case EntryPoint::Divide:
            return "divide";
        case EntryPoint::DivideBySequence:
            return "divideBySequence";
    }
    return "?";
}

// One call of an entry point on a copy of row, against the reference on
// another copy; every entry of the row compared, those outside the span
// included (they must stay as they were). eliminatePair's second row is the
// first one turned around and scaled by -1.5 (so that unusual values sit
// elsewhere in it), its steps those of the first with the divisors scaled by
// -0.75.
struct Call {
    EntryPoint entry = EntryPoint::Divide;
    std::vector<double> row;
    std::int32_t first = 0, last = 0;
    std::vector<EliminationStep> steps;
    double a = 1.0;  // the divisor of divide and of the division after the steps
    std::vector<double> sequence;  // divideBySequence's divisors
};

// eliminatePair's second row and steps, from the call's.
std::vector<double> otherRow(const std::vector<double>& row) {
    std::vector<double> other(row.rbegin(), row.rend());
    for (double& x : other) x *= -1.5;
    return other;
}

std::vector<EliminationStep> otherSteps(const std::vector<EliminationStep>& steps) {
    std::vector<EliminationStep> other = steps;
    for (EliminationStep& step : other) {
        step.divisor *= -0.75;
        if (step.reciprocal != 0.0) step.reciprocal = reciprocalOf(step.divisor);
    }
    return other;
}

::testing::AssertionResult sameAsReference(const RowKernels& kernels, const Call& call) {
    std::vector<double> expected = call.row;
    std::vector<double> actual = call.row;
    const auto stepCount = static_cast<std::int32_t>(call.steps.size());
    // eliminatePair's second row, compared after the first.
    std::vector<double> otherExpected, otherActual;
    switch (call.entry) {
        case EntryPoint::Eliminate:
            referenceEliminate(expected, call.first, call.last, call.steps, false, 1.0);
            kernels.eliminate(actual.data(), call.first, call.last, call.steps.data(), stepCount);
            break;
        case EntryPoint::EliminatePair: {
            const std::vector<EliminationStep> secondSteps = otherSteps(call.steps);
            otherExpected = otherRow(call.row);
            otherActual = otherExpected;
            referenceEliminate(expected, call.first, call.last, call.steps, false, 1.0);
            referenceEliminate(otherExpected, call.first, call.last, secondSteps, false, 1.0);
            kernels.eliminatePair(actual.data(), otherActual.data(), call.first, call.last, call.steps.data(),
                                  secondSteps.data(), stepCount);
            break;
        }
        case EntryPoint::EliminateThenDivide:
            referenceEliminate(expected, call.first, call.last, call.steps, true, call.a);
            kernels.eliminateThenDivide(actual.data(), call.first, call.last, call.steps.data(), stepCount, call.a);
            break;
        case EntryPoint::Divide:
            referenceDivide(expected, call.first, call.last, call.a);
            kernels.divide(actual.data(), call.first, call.last, call.a);
            break;
        case EntryPoint::DivideBySequence:
            for (std::int32_t k = call.first; k < call.last; ++k) {
                for (const double d : call.sequence) expected[static_cast<std::size_t>(k)] /= d;
            }
            kernels.divideBySequence(actual.data(), call.first, call.last, call.sequence.data(),
                                     static_cast<std::int32_t>(call.sequence.size()));
            break;
    }
    expected.insert(expected.end(), otherExpected.begin(), otherExpected.end());
    actual.insert(actual.end(), otherActual.begin(), otherActual.end());
    const std::vector<double> before = otherExpected.empty() ? call.row : [&] {
        std::vector<double> both = call.row;
        const std::vector<double> other = otherRow(call.row);
        both.insert(both.end(), other.begin(), other.end());
        return both;
    }();
    for (std::size_t k = 0; k < expected.size(); ++k) {
        if (bits(expected[k]) != bits(actual[k])) {
            const std::size_t size = call.row.size();
            auto failure = ::testing::AssertionFailure();
            failure << nameOf(call.entry) << " over [" << call.first << ", " << call.last << ") with "
                    << call.steps.size() << " steps, a = " << std::hexfloat << call.a << ": entry " << k % size
                    << (k >= size ? " of the second row" : "") << " was " << before[k] << ", expected " << expected[k]
                    << ", got " << actual[k];
            for (const double d : call.sequence) failure << "\n  divisor " << d;
            for (std::size_t s = 0; s < call.steps.size(); ++s) {
                failure << "\n  step " << s << ": divisor " << call.steps[s].divisor << ", pivot "
                        << call.steps[s].pivotRow[k % size] << (call.steps[s].pivotRowFreeOfTiny ? " (row clear)" : "");
            }
            return failure;
        }
    }
    return ::testing::AssertionSuccess();
}

// The call as it is, and again with every step carrying its reciprocal, as
// callers that work it out once for many calls pass it.
::testing::AssertionResult sameAsReferenceWithAndWithoutReciprocals(const RowKernels& kernels, const Call& call) {
    ::testing::AssertionResult plain = sameAsReference(kernels, call);
    if (!plain || call.steps.empty()) return plain;
    Call prepared = call;
    for (EliminationStep& step : prepared.steps) step.reciprocal = reciprocalOf(step.divisor);
    ::testing::AssertionResult withReciprocals = sameAsReference(kernels, prepared);
    if (!withReciprocals) withReciprocals << "\n  (with the steps' reciprocals worked out by the caller)";
    return withReciprocals;
}

class RowKernelsTest : public ::testing::TestWithParam<const KernelSet*> {
protected:
    void SetUp() override {
        if (!GetParam()->available()) GTEST_SKIP() << whyNotHere(GetParam());
    }
    // The call with this test's kernel set against the reference.
    static ::testing::AssertionResult sameAsReference(const Call& call) {
        return sameAsReferenceWithAndWithoutReciprocals(GetParam()->kernels, call);
    }
    // The entries the set's elimination works at once: rows of a chunk and
    // more go through whole chunks, and what is left after them.
    static std::int32_t chunk() { return GetParam()->kernels.sizes.chunk; }
    static std::int32_t lanes() { return GetParam()->kernels.sizes.lanes; }
};

// Pivot rows for the steps of a call, kept alive beside it.
struct PivotRows {
    std::vector<std::vector<double>> rows;
    const double* add(std::vector<double> row) {
        rows.push_back(std::move(row));
        return rows.back().data();
    }
};

TEST_P(RowKernelsTest, EveryEntryPointEveryLengthAndOffset) {
    // Every length up to two chunks and a vector: a whole chunk followed by
    // every count of vectors and entries left over, and those alone.
    Random random(11);
    const std::int32_t longest = std::max(40, 2 * chunk() + lanes());
    for (const EntryPoint entry : entryPoints) {
        for (std::int32_t length = 0; length <= longest; ++length) {
            for (std::int32_t offset = 0; offset < 4; ++offset) {
                for (std::int32_t trial = 0; trial < 6; ++trial) {
                    Call call;
                    call.entry = entry;
                    call.first = offset;
                    call.last = offset + length;
                    // Every other row holds only values the fused sets' guard
                    // lets through, so that their fast path meets every length too.
                    const bool clean = trial % 2 == 0;
                    auto value = [&] { return clean ? random.sign() * random.scaled(random.below(81) - 40) : drawValue(random); };
                    auto divisor = [&] { return clean ? random.sign() * random.scaled(random.below(41) - 20) : drawDivisor(random); };
                    const std::size_t size = static_cast<std::size_t>(call.last) + 5;
                    for (std::size_t k = 0; k < size; ++k) call.row.push_back(value());
                    PivotRows pivots;
                    const bool withSteps = takesSteps(entry);
                    const std::int32_t stepCount = withSteps ? random.below(10) : 0;
                    for (std::int32_t s = 0; s < stepCount; ++s) {
                        std::vector<double> pivot;
                        for (std::size_t k = 0; k < size; ++k) pivot.push_back(value());
                        const double* p = pivots.add(pivot);
                        const bool clear = freeOfTinyValues(p, call.first, call.last);
                        call.steps.push_back(EliminationStep{divisor(), p, clear && random.chance(0.5)});
                    }
                    call.a = divisor();
                    if (entry == EntryPoint::DivideBySequence) {
                        for (std::int32_t d = 0, count = random.below(20); d < count; ++d) call.sequence.push_back(divisor());
                    }
                    ASSERT_TRUE(sameAsReference(call)) << "length " << length << ", offset " << offset;
                }
            }
        }
    }
}

TEST_P(RowKernelsTest, QuotientsAHairFromARoundingBoundary) {
    // Each row holds such dividends for one divisor, in binades of their own,
    // so whole chunks go through the fast path.
    Random random(12);
    std::int32_t hard = 0;
    for (std::int32_t round = 0; round < 3000; ++round) {
        const std::uint64_t D = oddSignificand(random);
        Call call;
        call.entry = random.chance(0.5) ? EntryPoint::Divide : EntryPoint::EliminateThenDivide;
        call.last = chunk() + 37;
        call.a = random.sign() * std::ldexp(static_cast<double>(D), -52 + random.below(41) - 20);
        const double b = random.sign() * std::ldexp(static_cast<double>(oddSignificand(random)), -52 + random.below(41) - 20);
        for (std::int32_t e = 0; e < call.last; ++e) {
            const std::int64_t k = (random.below(6) + 1) * (random.chance(0.5) ? 1 : -1);
            std::uint64_t X = 0;
            if (dividendNearBoundary(D, k, random.chance(0.5), X)) {
                call.row.push_back(random.sign() * std::ldexp(static_cast<double>(X), -52 + random.below(201) - 100));
                ++hard;
            } else {
                call.row.push_back(random.sign() * random.scaled(random.below(21) - 10));
            }
        }
        ASSERT_TRUE(sameAsReference(call));
        call.entry = EntryPoint::DivideBySequence;
        call.sequence = {call.a, b};
        ASSERT_TRUE(sameAsReference(call));
        call.sequence = {call.a, b, -call.a};
        ASSERT_TRUE(sameAsReference(call));
    }
    EXPECT_GT(hard, 30000 * (chunk() + 37) / 37);
}

TEST_P(RowKernelsTest, EveryUnusualValueByEveryUnusualDivisor) {
    const std::vector<double>& values = unusualValues();
    for (const double d : unusualDivisors()) {
        for (const EntryPoint entry : {EntryPoint::Divide, EntryPoint::EliminateThenDivide}) {
            Call call;
            call.entry = entry;
            call.row = values;
            call.last = static_cast<std::int32_t>(values.size());
            call.a = d;
            ASSERT_TRUE(sameAsReference(call));
            // Each value alone in a chunk of ordinary ones, so that it alone
            // decides the chunk's path: a whole chunk, and what is left
            // after one.
            for (const double v : values) {
                for (const std::int32_t where : {17, chunk() + 17}) {
                    Call alone = call;
                    alone.row.assign(static_cast<std::size_t>(chunk() + 40), 1.25);
                    alone.row[static_cast<std::size_t>(where)] = v;
                    alone.last = chunk() + 40;
                    ASSERT_TRUE(sameAsReference(alone));
                }
            }
        }
        for (const double b : unusualDivisors()) {
            Call call;
            call.entry = EntryPoint::DivideBySequence;
            call.row = values;
            call.last = static_cast<std::int32_t>(values.size());
            call.sequence = {d, b};
            ASSERT_TRUE(sameAsReference(call));
            call.sequence = {3.0, d, b, 0.5};
            ASSERT_TRUE(sameAsReference(call));
        }
    }
}

TEST_P(RowKernelsTest, SignedZerosKeepTheirSigns) {
    // x/d for zeros of both signs and divisors of both signs: -0 / 3 = -0,
    // +0 / -3 = -0, -0 / -3 = +0; then each with a step that subtracts zeros.
    const double zeros[] = {0.0, -0.0};
    for (const double x : zeros) {
        for (const double d : {3.0, -3.0, 1.0, -1.0, 0x1.fffffffffffffp+0, -0x1p-20}) {
            for (const double p : zeros) {
                Call call;
                call.entry = EntryPoint::Eliminate;
                call.last = chunk() + 40;
                call.row.assign(static_cast<std::size_t>(call.last), x);
                const std::vector<double> pivot(static_cast<std::size_t>(call.last), p);
                call.steps.push_back(EliminationStep{d, pivot.data(), true});
                ASSERT_TRUE(sameAsReference(call));
                call.entry = EntryPoint::EliminatePair;
                ASSERT_TRUE(sameAsReference(call));
                call.entry = EntryPoint::Divide;
                call.a = d;
                ASSERT_TRUE(sameAsReference(call));
                call.entry = EntryPoint::DivideBySequence;
                call.sequence = {d, -d};
                ASSERT_TRUE(sameAsReference(call));
                call.sequence = {d, -3.0, -d, 0.5};
                ASSERT_TRUE(sameAsReference(call));
            }
        }
    }
}

// Chains in which a step cancels all but the last bits of x / d wherever
// the pivot entry may be that close (at least tinyMagnitude), divides by
// 2^20 where the pivot entry is zero, or starts again from the pivot entry
// after an exact zero: x loses binades as fast as the fused sets' guard's
// inputs allow, from a start near tinyMagnitude.
TEST_P(RowKernelsTest, ChainsThatLoseBinadesAsFastAsTheyCan) {
    Random random(13);
    for (std::int32_t round = 0; round < 600; ++round) {
        const std::int32_t stepCount = 1 + random.below(18);
        const std::int32_t length = (random.chance(0.5) ? chunk() : 0) + 32 + random.below(9);
        std::vector<double> start;
        for (std::int32_t k = 0; k < length; ++k) {
            start.push_back(random.sign() * random.scaled(random.chance(0.7) ? -300 + random.below(25) : random.below(601) - 300));
        }
        std::vector<double> x = start;
        PivotRows pivots;
        std::vector<EliminationStep> steps;
        for (std::int32_t s = 0; s < stepCount; ++s) {
            const double d = random.sign() * (random.chance(0.5) ? 0x1p20 : random.scaled(random.below(41) - 20));
            std::vector<double> pivot(static_cast<std::size_t>(length));
            for (std::int32_t k = 0; k < length; ++k) {
                const double y = x[static_cast<std::size_t>(k)] / d;
                double p = 0.0;
                if (std::fabs(y) >= 0x1p-299 && random.chance(0.7)) {
                    // A few units in the last place from y, or y itself.
                    p = random.chance(0.1) ? y : fromBits(bits(y) + static_cast<std::uint64_t>(random.below(5)) - 2);
                } else if (random.chance(0.2)) {
                    p = random.sign() * random.scaled(-300 + random.below(10));
                }
                pivot[static_cast<std::size_t>(k)] = p;
                x[static_cast<std::size_t>(k)] = y - p;
            }
            const double* row = pivots.add(pivot);
            steps.push_back(EliminationStep{d, row, freeOfTinyValues(row, 0, length) && random.chance(0.5)});
        }
        Call call;
        call.entry = anElimination(random);
        call.row = start;
        call.last = length;
        call.steps = steps;
        call.a = random.sign() * 0x1p20;
        ASSERT_TRUE(sameAsReference(call)) << "round " << round;
    }
}

// Through zero pivot entries every step is a division by nearly 2^20, the
// largest divisor the fused sets' guard takes: forty of them take x from
// 2^-300 to below 2^-1000, so x must be checked again along the way; and
// the same divisions as one sequence.
TEST_P(RowKernelsTest, LongChainsOfTheLargestDivisors) {
    Random random(16);
    for (std::int32_t round = 0; round < 60; ++round) {
        const std::int32_t stepCount = 20 + random.below(30);
        const std::int32_t length = (random.chance(0.5) ? chunk() : 0) + 32 + random.below(9);
        const std::vector<double> zeros(static_cast<std::size_t>(length), random.chance(0.5) ? 0.0 : -0.0);
        Call call;
        call.entry = anElimination(random);
        for (std::int32_t k = 0; k < length; ++k) call.row.push_back(random.sign() * random.scaled(-300 + random.below(3)));
        call.last = length;
        for (std::int32_t s = 0; s < stepCount; ++s) {
            const double d = random.chance(0.5) ? 0x1.fffffffffffffp19 : random.scaled(19);
            call.steps.push_back(EliminationStep{random.sign() * d, zeros.data(), true});
        }
        call.a = 0x1.fffffffffffffp19;
        ASSERT_TRUE(sameAsReference(call)) << stepCount << " steps";
        // The same divisors with nothing to subtract between them.
        call.entry = EntryPoint::DivideBySequence;
        for (const EliminationStep& step : call.steps) call.sequence.push_back(step.divisor);
        ASSERT_TRUE(sameAsReference(call)) << stepCount << " divisions";
    }
}

// Sequences on either side of the fused sets' segment length (sixteen), with
// a divisor outside their guard in none, the first, the last or a later
// segment.
TEST_P(RowKernelsTest, SequencesAroundTheSegmentLength) {
    Random random(17);
    for (const std::int32_t count : {1, 2, 15, 16, 17, 31, 32, 33, 40}) {
        for (const std::int32_t outside : {-1, 0, 15, 16, 32, count - 1}) {
            if (outside >= count) continue;
            Call call;
            call.entry = EntryPoint::DivideBySequence;
            for (std::int32_t k = 0; k < chunk() + 75; ++k) {
                call.row.push_back(random.sign() * random.scaled(random.below(81) - 40));
            }
            call.first = 1;
            call.last = chunk() + 73;
            for (std::int32_t d = 0; d < count; ++d) call.sequence.push_back(random.sign() * random.scaled(random.below(21) - 10));
            if (outside >= 0) call.sequence[static_cast<std::size_t>(outside)] = random.chance(0.5) ? 0x1p21 : -0x1p-21;
            ASSERT_TRUE(sameAsReference(call)) << count << " divisors, outside the guard at " << outside;
        }
    }
}

// A zero x turns into the pivot row's entry: a tiny one there must send the
// chunk to true division, whether the caller checked the row or not.
TEST_P(RowKernelsTest, AZeroThatBecomesATinyPivotEntry) {
    // k * 2^-1055 for odd k: divided by 0x1.fffffffffffffp19 these land just
    // above a midpoint of the subnormals, where a division without the
    // divider rounds the wrong way.
    const std::int32_t length = chunk() + 40;
    const auto size = static_cast<std::size_t>(length);
    for (const double tiny : {0x1p-1055, 0x1.8p-1054, 1001 * 0x1p-1055, 0x1p-1074, 0x1.3p-1000, 0x1.fffffffffffffp-301}) {
        for (const std::int32_t where : {0, 5, 31, 37, chunk() + 5, length - 1}) {
            // 2.5 / 2 - 1.25 = 0, then 0 / 3 - (-tiny) = tiny, then a division
            // by nearly 2^20 through a zero, and by -1.
            std::vector<double> first(size, 2.5), second(size, 0.75), third(size, 1.5);
            first[static_cast<std::size_t>(where)] = 1.25;
            second[static_cast<std::size_t>(where)] = -tiny;
            third[static_cast<std::size_t>(where)] = 0.0;
            for (const bool checked : {false, true}) {
                Call call;
                call.entry = EntryPoint::EliminateThenDivide;
                call.row.assign(size, 2.5);
                call.last = length;
                const bool secondFree = checked && freeOfTinyValues(second.data(), 0, length);
                call.steps = {EliminationStep{2.0, first.data(), freeOfTinyValues(first.data(), 0, length)},
                              EliminationStep{3.0, second.data(), secondFree},
                              EliminationStep{0x1.fffffffffffffp19, third.data(), true}};
                call.a = -1.0;
                ASSERT_TRUE(sameAsReference(call)) << tiny;
            }
        }
    }
}

TEST_P(RowKernelsTest, LongChainsAndManySteps) {
    // More steps than one check covers and than one batch of divisors.
    Random random(14);
    for (const std::int32_t stepCount : {8, 9, 16, 17, 31, 32, 33, 40, 70}) {
        const std::int32_t length = chunk() + 70;
        PivotRows pivots;
        Call call;
        call.entry = stepCount % 3 == 0 ? EntryPoint::Eliminate
                     : stepCount % 3 == 1 ? EntryPoint::EliminatePair
                                          : EntryPoint::EliminateThenDivide;
        for (std::int32_t k = 0; k < length; ++k) call.row.push_back(static_cast<double>(random.below(2001) - 1000) / 8.0);
        call.first = 1;
        call.last = length;
        for (std::int32_t s = 0; s < stepCount; ++s) {
            std::vector<double> pivot;
            for (std::int32_t k = 0; k < length; ++k) pivot.push_back(static_cast<double>(random.below(2001) - 1000) / 16.0);
            const double* p = pivots.add(pivot);
            call.steps.push_back(EliminationStep{random.sign() * (1.0 + random.below(7)), p, s % 3 == 0});
        }
        call.a = -3.0;
        ASSERT_TRUE(sameAsReference(call)) << stepCount << " steps";
    }
}

// A page of memory between two that may not be touched at all.
class GuardedPage {
public:
    GuardedPage() {
#ifdef _WIN32
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        size_ = info.dwPageSize;
        base_ = static_cast<char*>(VirtualAlloc(nullptr, 3 * size_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD previous = 0;
        if (base_ != nullptr && (!VirtualProtect(base_, size_, PAGE_NOACCESS, &previous) ||
                                 !VirtualProtect(base_ + 2 * size_, size_, PAGE_NOACCESS, &previous))) {
            VirtualFree(base_, 0, MEM_RELEASE);
            base_ = nullptr;
        }
#else
        size_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        void* pages = mmap(nullptr, 3 * size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages != MAP_FAILED) {
            base_ = static_cast<char*>(pages);
            if (mprotect(base_ + size_, size_, PROT_READ | PROT_WRITE) != 0) {
                munmap(base_, 3 * size_);
                base_ = nullptr;
            }
        }
#endif
    }
    ~GuardedPage() {
        if (base_ == nullptr) return;
#ifdef _WIN32
        VirtualFree(base_, 0, MEM_RELEASE);
#else
        munmap(base_, 3 * size_);
#endif
    }
    GuardedPage(const GuardedPage&) = delete;
    GuardedPage& operator=(const GuardedPage&) = delete;

    bool ready() const { return base_ != nullptr; }
    double* begin() const { return reinterpret_cast<double*>(base_ + size_); }
    double* end() const { return reinterpret_cast<double*>(base_ + 2 * size_); }

private:
    std::size_t size_ = 0;
    char* base_ = nullptr;
};

// Spans that begin where their memory begins or end where it ends, the
// pivot rows' too: a kernel that touches an entry outside a span (a whole
// vector where fewer entries are left, a pivot row's entry beyond it) dies
// here, as it could in the program where a row ends at the end of a page.
TEST_P(RowKernelsTest, SpansThatEndWhereTheirMemoryDoes) {
    GuardedPage rowPage, otherRowPage, firstPivotPage, secondPivotPage;
    ASSERT_TRUE(rowPage.ready() && otherRowPage.ready() && firstPivotPage.ready() && secondPivotPage.ready());
    Random random(18);
    for (std::int32_t length = 1; length <= 2 * chunk() + 2 * lanes(); ++length) {
        for (const EntryPoint entry : entryPoints) {
            for (const bool atTheEnd : {false, true}) {
                auto place = [&](const GuardedPage& page) { return atTheEnd ? page.end() - length : page.begin(); };
                double* row = place(rowPage);
                double* other = place(otherRowPage);
                double* pivots[] = {place(firstPivotPage), place(secondPivotPage)};
                // Values the fused sets' guard lets through, so that their
                // chunks, the last one included, go through the fast path.
                std::vector<double> expected, otherExpected;
                std::vector<std::vector<double>> pivotValues(2);
                for (std::int32_t k = 0; k < length; ++k) {
                    row[k] = random.sign() * random.scaled(random.below(41) - 20);
                    expected.push_back(row[k]);
                    other[k] = random.sign() * random.scaled(random.below(41) - 20);
                    otherExpected.push_back(other[k]);
                    for (std::size_t p = 0; p < 2; ++p) {
                        pivots[p][k] = random.sign() * random.scaled(random.below(41) - 20);
                        pivotValues[p].push_back(pivots[p][k]);
                    }
                }
                const std::vector<EliminationStep> steps = {EliminationStep{3.0, pivots[0], true, reciprocalOf(3.0)},
                                                            EliminationStep{-0.75, pivots[1], false}};
                const std::vector<EliminationStep> referenceSteps = {EliminationStep{3.0, pivotValues[0].data()},
                                                                     EliminationStep{-0.75, pivotValues[1].data()}};
                const std::vector<EliminationStep> secondSteps = {EliminationStep{-5.0, pivots[0], true},
                                                                  EliminationStep{0.25, pivots[1], false}};
                const std::vector<EliminationStep> secondReferenceSteps = {
                    EliminationStep{-5.0, pivotValues[0].data()}, EliminationStep{0.25, pivotValues[1].data()}};
                const double sequence[] = {1.5, -7.0, 0x1p-5};
                const RowKernels& kernels = GetParam()->kernels;
                switch (entry) {
                    case EntryPoint::Eliminate:
                        kernels.eliminate(row, 0, length, steps.data(), 2);
                        referenceEliminate(expected, 0, length, referenceSteps, false, 1.0);
                        break;
                    case EntryPoint::EliminatePair:
                        kernels.eliminatePair(row, other, 0, length, steps.data(), secondSteps.data(), 2);
                        referenceEliminate(expected, 0, length, referenceSteps, false, 1.0);
                        referenceEliminate(otherExpected, 0, length, secondReferenceSteps, false, 1.0);
                        break;
                    case EntryPoint::EliminateThenDivide:
                        kernels.eliminateThenDivide(row, 0, length, steps.data(), 2, 5.0);
                        referenceEliminate(expected, 0, length, referenceSteps, true, 5.0);
                        break;
                    case EntryPoint::Divide:
                        kernels.divide(row, 0, length, -3.0);
                        referenceDivide(expected, 0, length, -3.0);
                        break;
                    case EntryPoint::DivideBySequence:
                        kernels.divideBySequence(row, 0, length, sequence, 3);
                        for (double& x : expected) {
                            for (const double d : sequence) x /= d;
                        }
                        break;
                }
                for (std::int32_t k = 0; k < length; ++k) {
                    ASSERT_EQ(bits(row[k]), bits(expected[static_cast<std::size_t>(k)]))
                        << nameOf(entry) << " over " << length << " entries " << (atTheEnd ? "ending" : "beginning")
                        << " at a page's edge: entry " << k;
                    ASSERT_EQ(bits(other[k]), bits(otherExpected[static_cast<std::size_t>(k)]))
                        << nameOf(entry) << " over " << length << " entries: entry " << k << " of the second row";
                }
            }
        }
    }
}

TEST_P(RowKernelsTest, LongSeededRandomRun) {
    // About twelve million divisions and subtractions, in rows of 300.
    Random random(15);
    const std::int32_t length = 300;
    for (std::int32_t round = 0; round < 8000; ++round) {
        Call call;
        call.entry = entryPoints[static_cast<std::size_t>(round) % std::size(entryPoints)];
        call.first = random.below(3);
        call.last = length - random.below(3);
        for (std::int32_t k = 0; k < length; ++k) {
            call.row.push_back(random.chance(0.9) ? random.sign() * random.scaled(random.below(81) - 40) : drawValue(random));
        }
        PivotRows pivots;
        if (takesSteps(call.entry)) {
            for (std::int32_t s = 0, count = 1 + random.below(8); s < count; ++s) {
                std::vector<double> pivot;
                for (std::int32_t k = 0; k < length; ++k) {
                    pivot.push_back(random.chance(0.95) ? random.sign() * random.scaled(random.below(81) - 40) : drawValue(random));
                }
                const double* p = pivots.add(pivot);
                call.steps.push_back(EliminationStep{random.chance(0.95) ? random.sign() * random.scaled(random.below(41) - 20)
                                                                         : drawDivisor(random),
                                                     p, freeOfTinyValues(p, call.first, call.last)});
            }
        }
        call.a = random.chance(0.95) ? random.sign() * random.scaled(random.below(41) - 20) : drawDivisor(random);
        if (call.entry == EntryPoint::DivideBySequence) {
            for (std::int32_t d = 0, count = 1 + random.below(16); d < count; ++d) {
                call.sequence.push_back(random.chance(0.98) ? random.sign() * random.scaled(random.below(41) - 20)
                                                            : drawDivisor(random));
            }
        }
        ASSERT_TRUE(sameAsReference(call)) << "round " << round;
    }
}

// Rows at once in a panel's columns: `lanes` rows held column by column,
// against each row on its own in plain scalar operations.
struct RowsInColumns {
    std::int32_t width = 0;
    std::vector<double> block;                // block[c * lanes + r]
    std::vector<std::vector<double>> pivots;  // pivots[s][c], width entries each
};

void referenceRowsInColumns(const RowsInColumns& call, std::int32_t lanes, std::vector<double>& block,
                            std::uint64_t& used) {
    block = call.block;
    for (std::int32_t r = 0; r < lanes; ++r) {
        auto at = [&](std::int32_t c) -> double& { return block[static_cast<std::size_t>(c * lanes + r)]; };
        for (std::int32_t s = 0; s < call.width; ++s) {
            const double q = at(s);
            if (q == 0.0) continue;
            used |= std::uint64_t{1} << s;
            for (std::int32_t c = s + 1; c < call.width; ++c) at(c) = at(c) / q - call.pivots[static_cast<std::size_t>(s)][static_cast<std::size_t>(c)];
        }
    }
}

// The set's results where it takes the rows so; where it declines, `used`
// as it was. `accepted` says which.
::testing::AssertionResult rowsInColumnsAsReference(const RowKernels& kernels, const RowsInColumns& call,
                                                    bool& accepted) {
    const std::int32_t lanes = kernels.sizes.lanes;
    std::vector<const double*> pivotRows;
    bool pivotRowsFreeOfTiny = true;
    for (std::int32_t s = 0; s < call.width; ++s) {
        pivotRows.push_back(call.pivots[static_cast<std::size_t>(s)].data());
        pivotRowsFreeOfTiny = pivotRowsFreeOfTiny && freeOfTinyValues(pivotRows.back(), s + 1, call.width);
    }
    std::vector<double> expected;
    std::uint64_t expectedUsed = 0x8000000000000000u;
    referenceRowsInColumns(call, lanes, expected, expectedUsed);
    std::vector<double> actual = call.block;
    std::uint64_t used = 0x8000000000000000u;
    accepted = kernels.eliminateRowsInColumns(actual.data(), call.width, pivotRows.data(), pivotRowsFreeOfTiny, used);
    if (!accepted) {
        if (used == 0x8000000000000000u) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "declined, yet changed the steps used";
    }
    for (std::size_t k = 0; k < expected.size(); ++k) {
        if (bits(expected[k]) != bits(actual[k])) {
            return ::testing::AssertionFailure() << "row " << k % lanes << ", column " << k / lanes << " of "
                                                 << call.width << ": expected " << std::hexfloat << expected[k]
                                                 << ", got " << actual[k];
        }
    }
    if (used != expectedUsed) return ::testing::AssertionFailure() << "steps used " << std::hex << used << ", expected " << expectedUsed;
    return ::testing::AssertionSuccess();
}

// Random blocks: in some columns every pivot row has a zero, so that the
// rows whose entry there is zero keep it and skip that step while others
// take it; now and then an unusual value, which may make a set decline.
TEST_P(RowKernelsTest, RowsAtOnceInAPanelsColumns) {
    Random random(19);
    const std::int32_t widths[] = {1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64};
    std::int32_t accepted = 0, calls = 0;
    for (std::int32_t round = 0; round < 40; ++round) {
        for (const std::int32_t width : widths) {
            RowsInColumns call;
            call.width = width;
            std::vector<bool> skipped(static_cast<std::size_t>(width));
            for (std::int32_t c = 0; c < width; ++c) skipped[static_cast<std::size_t>(c)] = random.chance(0.2);
            auto ordinary = [&] { return random.sign() * random.scaled(random.below(21) - 10); };
            for (std::int32_t c = 0; c < width; ++c) {
                for (std::int32_t r = 0; r < lanes(); ++r) {
                    double x = ordinary();
                    if (skipped[static_cast<std::size_t>(c)] && random.chance(0.5)) x = random.chance(0.5) ? 0.0 : -0.0;
                    if (random.chance(0.005)) x = drawValue(random);
                    call.block.push_back(x);
                }
            }
            for (std::int32_t s = 0; s < width; ++s) {
                std::vector<double> pivot(static_cast<std::size_t>(width));
                for (std::int32_t c = s + 1; c < width; ++c) {
                    double p = skipped[static_cast<std::size_t>(c)] ? 0.0 : ordinary();
                    if (random.chance(0.002)) p = drawValue(random);
                    pivot[static_cast<std::size_t>(c)] = p;
                }
                call.pivots.push_back(pivot);
            }
            bool taken = false;
            ASSERT_TRUE(rowsInColumnsAsReference(GetParam()->kernels, call, taken)) << "round " << round;
            accepted += taken ? 1 : 0;
            ++calls;
        }
    }
    // Many go at once in every set (the fused sets decline those whose
    // divisors wander out of their guard's range).
    EXPECT_GT(accepted, calls / 4);
}

// A fused set checks the entries for tiny values after fixed steps: a step
// no row takes still owes its check. Here no row takes the steps at which
// they fall; at each of the others the last column is divided by 2^20,
// from 2^-294 down to 2^-1074, and at the last of them by 2 - 2^-52, where
// the true quotient is 2^-1074 and a division without the divider gives
// zero. The columns between hold their steps' divisors when they come to
// them.
TEST_P(RowKernelsTest, RowsAtOnceCheckedAtStepsThatNoRowTakes) {
    const std::int32_t width = 46;
    const std::int32_t last = width - 1;
    auto skipped = [](std::int32_t s) { return s < 39 && (s + 2) % 8 == 0; };
    auto divisor = [&](std::int32_t s) { return skipped(s) ? 0.0 : s == last - 1 ? 0x1.fffffffffffffp+0 : 0x1p20; };
    RowsInColumns call;
    call.width = width;
    call.pivots.assign(static_cast<std::size_t>(width), std::vector<double>(static_cast<std::size_t>(width)));
    for (std::int32_t c = 1; c < last; ++c) {
        if (skipped(c)) continue;
        // Set by the last step before it that some row takes.
        const std::int32_t by = skipped(c - 1) ? c - 2 : c - 1;
        call.pivots[static_cast<std::size_t>(by)][static_cast<std::size_t>(c)] = -divisor(c);
    }
    for (std::int32_t c = 0; c < width; ++c) {
        const double start = c == 0 ? divisor(0) : c == last ? 0x1p-294 : 0.0;
        for (std::int32_t r = 0; r < lanes(); ++r) call.block.push_back(start);
    }
    bool taken = false;
    EXPECT_TRUE(rowsInColumnsAsReference(GetParam()->kernels, call, taken));
}

TEST(RowKernelChoice, TheBestSetIsTheAvailableOneOfHighestPreference) {
    const KernelSet& best = bestKernelSet();
    EXPECT_TRUE(best.available());
    std::vector<std::string> names;
    bool portable = false;
    for (const KernelSet* set : kernelSets()) {
        if (set->available()) {
            EXPECT_LE(set->preference, best.preference) << set->name;
        }
        if (set != &best) {
            EXPECT_NE(set->preference, best.preference) << set->name << " ties with " << best.name;
        }
        portable = portable || (std::string(set->name) == "Portable" && set->available());
        names.push_back(set->name);
    }
    EXPECT_TRUE(portable) << "the portable set runs everywhere";
    // Every set is registered once, under a name of its own.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    // The choice is made once: every call gives the same set.
    EXPECT_EQ(&bestKernelSet(), &best);
}

TEST(RowKernelChoice, ClearOfTinyValues) {
    struct Case {
        std::vector<double> row;
        bool clear;
    } cases[] = {
        {{}, true},
        {{0.0, -0.0, 1.0, -2.0}, true},
        {{0x1p-300, -0x1p-300, inf, -inf, nan, 1e308}, true},
        {{1.0, 0x1.fffffffffffffp-301}, false},
        {{-0x1p-1074, 1.0}, false},
        {{1.0, 2.0, 3.0, -0x1p-1022}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(freeOfTinyValues(c.row.data(), 0, static_cast<std::int32_t>(c.row.size())), c.clear);
    }
    // Only the span counts.
    const double row[] = {1e-310, 1.0, 2.0, 1e-310};
    EXPECT_TRUE(freeOfTinyValues(row, 1, 3));
    EXPECT_FALSE(freeOfTinyValues(row, 1, 4));
}

INSTANTIATE_TEST_SUITE_P(KernelSets, RowKernelsTest, ::testing::ValuesIn(everyKernelSet()),
                         [](const ::testing::TestParamInfo<const KernelSet*>& info) {
                             return kernelSetTestName(info.param);
                         });

}  // namespace
