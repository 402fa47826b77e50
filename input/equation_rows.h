#pragma once

// Where the numbers of a system's equations go: the readers fill the rows
// through this, without knowing how the rows are kept.

#include <cstdint>

struct EquationRows {
    void* context = nullptr;
    // The count + 1 places of equation r (its coefficients, then its
    // right-hand side), one after another.
    double* (*row)(void* context, std::int32_t r) = nullptr;
    std::int32_t count = 0;  // equations, and unknowns
};

inline double* equationRow(const EquationRows& rows, std::int32_t r) { return rows.row(rows.context, r); }
