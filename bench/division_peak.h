#pragma once

#include <cstdint>

// How many double divisions per second one core sustains, measured by a loop
// of independent divisions: scalar, two at a time (SSE2) and four at a time
// (AVX2, 0 when the processor lacks it).
struct DivisionPeak {
    double scalar = 0;
    double sse2 = 0;
    double avx2 = 0;
};

// Measures for about the given time in all (a few tenths of a second suffice).
DivisionPeak measureDivisionPeak(double seconds);

// Runs the division loop of one width (1, 2 or 4) for the given number of
// rounds; returns the number of divisions done. A value that depends on
// every division is stored in sink so nothing is optimised away.
std::int64_t divisionLoop(int width, std::int64_t rounds, double& sink);
