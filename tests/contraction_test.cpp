// The program's arithmetic rounds every operation on its own. GCC fuses a
// multiplication and an addition into one instruction with one rounding
// wherever the processor has one (ARM64 always does) unless told not to;
// the build's flags must stop that on every target.

#include <gtest/gtest.h>

#include <cmath>

double productPlus(double a, double b, double c);

namespace {

TEST(Arithmetic, AProductIsRoundedBeforeItIsAdded) {
    // (1 + 2^-30)(1 - 2^-30) = 1 - 2^-60, which rounds to 1: the rounded
    // product plus -1 is 0, the fused result -2^-60.
    const double a = 1.0 + std::ldexp(1.0, -30);
    const double b = 1.0 - std::ldexp(1.0, -30);
    EXPECT_EQ(productPlus(a, b, -1.0), 0.0);
}

}  // namespace
