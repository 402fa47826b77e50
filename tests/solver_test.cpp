// The literal solver: the matrix's block and row operations, each phase's
// steps on small systems, and whole solves with their statuses and values.

#include "solver/augmented_matrix.h"
#include "solver/back_substitution.h"
#include "solver/forward_elimination.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Rows = std::vector<std::vector<double>>;

// Holds an AugmentedMatrix for the length of one test: the constructor allocates it and copies the
// rows in, the destructor releases it. The tests call the solver on m directly, and it works in
// place, so values() taken afterwards shows what the call left.
struct Matrix {
    AugmentedMatrix m;
    explicit Matrix(const Rows& rows) {
        EXPECT_TRUE(allocate(m, static_cast<std::int32_t>(rows.size())));
        for (std::size_t r = 0; r < rows.size(); ++r) {
            // A system of n unknowns needs n + 1 entries in each row, the right-hand side last.
            EXPECT_EQ(rows[r].size(), rows.size() + 1);
            for (std::size_t k = 0; k < rows[r].size(); ++k) m.rows[r][k] = rows[r][k];
        }
    }
    ~Matrix() { release(m); }
    // Copies out n + 1 entries of each row, so that a test can compare the whole matrix,
    // right-hand sides included, with exact equality.
    Rows values() const {
        Rows rows(static_cast<std::size_t>(m.unknownCount));
        for (std::int32_t r = 0; r < m.unknownCount; ++r) rows[r].assign(m.rows[r], m.rows[r] + m.unknownCount + 1);
        return rows;
    }
};

TEST(AugmentedMatrix, AllocatesRowsInOneBlockAndReleases) {
    AugmentedMatrix m;
    ASSERT_TRUE(allocate(m, 3));
    EXPECT_EQ(m.unknownCount, 3);
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k <= 3; ++k) m.rows[r][k] = r * 10 + k;  // every entry writable
    }
    // With 3 unknowns a row is 4 doubles long, so in a single block row 1 begins 4 doubles after
    // row 0.
    EXPECT_EQ(m.rows[1], m.rows[0] + 4);
    release(m);
    EXPECT_EQ(m.rows, nullptr);
    EXPECT_EQ(m.unknownCount, 0);
}

TEST(AugmentedMatrix, RefusesSizesThatCannotBeObtained) {
    AugmentedMatrix m;
    EXPECT_FALSE(allocate(m, 0));
    EXPECT_FALSE(allocate(m, -1));
    // n(n+1)*8 overflows size_t on a 32-bit size and is beyond any memory on 64.
    EXPECT_FALSE(allocate(m, 2147483647));
    EXPECT_EQ(m.rows, nullptr);
}

// Row i goes to the bottom and the rows below it move up one place; rows above i stay. For i = 1,
// rows 1 2 3 4 become 1 3 4 2, where an exchange with the last row would give 1 4 3 2.
TEST(AugmentedMatrix, RotateUpIsCyclicNotAnExchange) {
    const Rows abcd = {{1, 1, 1, 1, 1}, {2, 2, 2, 2, 2}, {3, 3, 3, 3, 3}, {4, 4, 4, 4, 4}};
    struct Case {
        int i;
        std::vector<double> firstColumn;
    } cases[] = {{0, {2, 3, 4, 1}}, {1, {1, 3, 4, 2}}, {2, {1, 2, 4, 3}}};
    for (const Case& c : cases) {
        Matrix m(abcd);
        rotateUp(m.m, c.i);
        for (int r = 0; r < 4; ++r) {
            // Each row repeats one number, so five equal entries show that the right-hand side
            // moved along with its row.
            EXPECT_EQ(m.values()[r], std::vector<double>(5, c.firstColumn[r])) << "rotateUp(" << c.i << ") row " << r;
        }
    }
}

TEST(AugmentedMatrix, RowOperationsWalkFromTheLastColumnDown) {
    // The divisor is read from the row while the row changes. From the right, 12 / 3, 9 / 3 and 3
    // / 3 give 4, 3 and 1; the divisor is then 1, so the 6 in column 0 stays 6.
    Matrix own({{6, 3, 9, 12}, {0, 0, 0, 0}, {0, 0, 0, 0}});
    divideByOwnEntry(own.m, 0, 1);
    EXPECT_EQ(own.values()[0], (std::vector<double>{6, 1, 3, 4}));

    // Here the divisor is fixed at 3, so column 0 is divided as well: 6 / 3 = 2.
    Matrix byValue({{6, 3, 9, 12}, {0, 0, 0, 0}, {0, 0, 0, 0}});
    divideByValue(byValue.m, 0, 3);
    EXPECT_EQ(byValue.values()[0], (std::vector<double>{2, 1, 3, 4}));

    Matrix self({{6, -3, 9.5, 12}, {1, 2, 3, 4}, {0, 0, 0, 0}});
    subtractRow(self.m, 0, 0);
    EXPECT_EQ(self.values()[0], (std::vector<double>{0, 0, 0, 0}));
    subtractRow(self.m, 1, 2);
    EXPECT_EQ(self.values()[1], (std::vector<double>{1, 2, 3, 4}));
}

// One system with the status expected of each phase. Where forward is NoSolution, the Ok in back
// is never looked at, and solution is read only when both phases give Ok.
struct SolveCase {
    const char* name;
    Rows rows;
    SolveStatus forward;
    SolveStatus back;  // only when forward is Ok
    std::vector<double> solution;
};

class Solve : public testing::TestWithParam<SolveCase> {};

// Runs both phases on the same matrix, the second continuing from what the first left. A solved
// system ends with the identity in the coefficient columns, compared exactly, and the unknowns in
// the last column, compared within 1e-12.
TEST_P(Solve, GivesStatusAndValues) {
    const SolveCase& c = GetParam();
    Matrix m(c.rows);
    ASSERT_EQ(forwardEliminate(m.m), c.forward);
    if (c.forward != SolveStatus::Ok) return;
    ASSERT_EQ(backSubstitute(m.m), c.back);
    if (c.back != SolveStatus::Ok) return;
    const std::int32_t n = m.m.unknownCount;
    for (std::int32_t j = 0; j < n; ++j) {
        EXPECT_NEAR(m.m.rows[j][n], c.solution[j], 1e-12) << "unknown " << j;
        for (std::int32_t k = 0; k < n; ++k) EXPECT_EQ(m.m.rows[j][k], j == k ? 1.0 : 0.0) << j << "," << k;
    }
}

using S = SolveStatus;
// A pivot column with no usable entry stops forward elimination with NoSolution, while a zero in
// the last pivot is reported by back substitution only. ZeroLastPivot does not tell contradictory
// systems from dependent ones: "contradictory" reduces its last row to 0 0 | 0.5 and "dependent"
// has 0 0 0 | 0, yet both give that status.
INSTANTIATE_TEST_SUITE_P(
    Systems, Solve,
    testing::Values(
        SolveCase{"single", {{4, 2}}, S::Ok, S::Ok, {0.5}},
        SolveCase{"singleZero", {{0, 5}}, S::Ok, S::ZeroLastPivot, {}},
        SolveCase{"twoByTwo", {{1, 1, 3}, {1, -1, 1}}, S::Ok, S::Ok, {2, 1}},
        SolveCase{"zeroColumn", {{0, 1, 1}, {0, 2, 3}}, S::NoSolution, S::Ok, {}},
        SolveCase{"twoRotations", {{0, 0, 1, 3}, {0, 2, 0, 4}, {5, 0, 0, 10}}, S::Ok, S::Ok, {2, 2, 3}},
        SolveCase{"rotationAtSecondPivot", {{1, 2, 3, 6}, {0, 0, 1, 1}, {0, 1, 0, 1}}, S::Ok, S::Ok, {1, 1, 1}},
        SolveCase{"zeroSecondColumn", {{1, 1, 1, 3}, {0, 0, 2, 2}, {0, 0, 3, 3}}, S::NoSolution, S::Ok, {}},
        SolveCase{"noRotation", {{2, 1, -1, 8}, {-3, -1, 2, -11}, {-2, 1, 2, -3}}, S::Ok, S::Ok, {2, 3, -1}},
        SolveCase{"contradictory", {{1, 1, 2}, {2, 2, 5}}, S::Ok, S::ZeroLastPivot, {}},
        SolveCase{"dependent", {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 0, 0}}, S::Ok, S::ZeroLastPivot, {}},
        SolveCase{"permutation", {{0, 0, 0, 1, 4}, {0, 0, 1, 0, 3}, {0, 1, 0, 0, 2}, {1, 0, 0, 0, 1}}, S::Ok,
                  S::Ok, {1, 2, 3, 4}}),
    [](const testing::TestParamInfo<SolveCase>& info) { return std::string(info.param.name); });

TEST(ForwardElimination, EliminatedRowIsDifferenceOfTwoScaledRows) {
    // row1 becomes row1/7 - row0/3, not row1 - (7/3) row0: the roundings differ.
    Matrix m({{3, 1, 1}, {7, 1, 2}});
    ASSERT_EQ(forwardEliminate(m.m), SolveStatus::Ok);
    // The expected entries are computed with the same divisions and subtractions, so they can be
    // compared exactly, without a tolerance.
    const Rows expected = {{1, 1.0 / 3, 1.0 / 3}, {0, 1.0 / 7 - 1.0 / 3, 2.0 / 7 - 1.0 / 3}};
    EXPECT_EQ(m.values(), expected);

    // Both entries in column 0 are 1, so scaling changes nothing and the difference is plain: -1 -
    // 1 = -2 and 1 - 3 = -2.
    Matrix simple({{1, 1, 3}, {1, -1, 1}});
    ASSERT_EQ(forwardEliminate(simple.m), SolveStatus::Ok);
    EXPECT_EQ(simple.values(), (Rows{{1, 1, 3}, {0, -2, -2}}));
}

// A pivot row is scaled only when there is a row to eliminate with it, so back substitution cannot
// count on pivots being 1.
TEST(ForwardElimination, LeavesPivotRowUnscaledWhenNothingBelowIsNonZero) {
    Matrix m({{2, 4, 6}, {0, 3, 3}});
    ASSERT_EQ(forwardEliminate(m.m), SolveStatus::Ok);
    EXPECT_EQ(m.values(), (Rows{{2, 4, 6}, {0, 3, 3}}));
}

TEST(ForwardElimination, KeepsTheScaleOfRowsWithZeroInThePivotColumn) {
    // At pivot 0, row 2 becomes (4 2 6 2) / 4 - (2 1 1 1) / 2 = (0 0 1 0), which leaves a zero
    // below row 1's pivot.
    Matrix m({{2, 1, 1, 1}, {0, 4, 8, 4}, {4, 2, 6, 2}});
    ASSERT_EQ(forwardEliminate(m.m), SolveStatus::Ok);
    // Row 1 is never touched at pivot 0 and is the pivot row at pivot 1 with
    // nothing non-zero below it.
    EXPECT_EQ(m.values()[1], (std::vector<double>{0, 4, 8, 4}));
}

// Every row has a zero in column 0, so the search for a pivot fails at once. If it rotates the
// rows as it looks, it must go the full round: three rotations of three rows restore the first
// order.
TEST(ForwardElimination, NoSolutionLeavesTheRowsInTheirOrder) {
    const Rows rows = {{0, 1, 2, 1}, {0, 3, 4, 2}, {0, 5, 6, 3}};
    Matrix m(rows);
    EXPECT_EQ(forwardEliminate(m.m), SolveStatus::NoSolution);
    EXPECT_EQ(m.values(), rows);
}

// A single row has nothing below it to eliminate, and its zero pivot is not reported here;
// backSubstitute finds it, as in the "singleZero" case.
TEST(ForwardElimination, OneRowIsLeftAlone) {
    Matrix m({{0, 7}});
    EXPECT_EQ(forwardEliminate(m.m), SolveStatus::Ok);
    EXPECT_EQ(m.values(), (Rows{{0, 7}}));
}

// The last row becomes 6 / 3 = 2; row 0 is then 5 - 2 = 3, divided by its diagonal 2 to give 1.5.
TEST(BackSubstitution, SolvesAnUpperTriangularSystemWithoutForwardElimination) {
    Matrix m({{2, 1, 5}, {0, 3, 6}});
    ASSERT_EQ(backSubstitute(m.m), SolveStatus::Ok);
    EXPECT_EQ(m.values(), (Rows{{1, 0, 1.5}, {0, 1, 2}}));
}

// The input is the result that the forward elimination of (1 1 | 3), (1 -1 | 1) is expected to
// leave.
TEST(BackSubstitution, FinishesWhatForwardEliminationLeft) {
    Matrix m({{1, 1, 3}, {0, -2, -2}});
    ASSERT_EQ(backSubstitute(m.m), SolveStatus::Ok);
    EXPECT_EQ(m.values(), (Rows{{1, 0, 2}, {0, 1, 1}}));
}

// The last pivot has to be tested before any row is changed, or the comparison with the original
// rows would fail.
TEST(BackSubstitution, ZeroLastPivotLeavesTheMatrixUnchanged) {
    const Rows rows = {{1, 1, 2}, {0, 0, 0.5}};
    Matrix m(rows);
    EXPECT_EQ(backSubstitute(m.m), SolveStatus::ZeroLastPivot);
    EXPECT_EQ(m.values(), rows);
}

// Dividing by the entry in place would turn column 1 into 1 first and leave the 2 in column 0 as
// it was, giving 0.5 / 2 = 0.25 instead of the right 0.5 / 0.5 = 1.
TEST(BackSubstitution, DividesTheWholeRowByAFixedValue) {
    // Row 0 is divided by its entry in column 1 (4) over the whole row, the
    // first column included, then (0 1 | 2) is subtracted and the row is
    // divided by its diagonal: (2/4, 0, 10/4 - 2) / (2/4).
    Matrix m({{2, 4, 10}, {0, 1, 2}});
    ASSERT_EQ(backSubstitute(m.m), SolveStatus::Ok);
    const double a = 2.0 / 4;
    EXPECT_EQ(m.values(), (Rows{{a / a, 0, (10.0 / 4 - 2) / a}, {0, 1, 2}}));
}

}  // namespace
