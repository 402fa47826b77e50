// The equations one after another: the numbers read ahead first, then the
// stream's.

#include "input/equations.h"

namespace {

std::int64_t firstNumberOf(const Equations& equations, std::int32_t r) {
    return static_cast<std::int64_t>(r) * (equations.rows.count + 1);
}

}  // namespace

void startEquations(Equations& equations, InputReader& in, const EquationRows& rows,
                    const ReadAheadSettings& settings) {
    equations.in = &in;
    equations.rows = rows;
    equations.readAhead = readNumbersAhead(in, rows, settings);
}

EquationRead readEquation(Equations& equations, std::int32_t r) {
    const std::int32_t length = equations.rows.count + 1;
    // The equation's numbers read ahead: all of them, none, or those before
    // the place where the read-ahead stopped.
    const std::int64_t ahead = equations.readAhead - firstNumberOf(equations, r);
    const auto first = static_cast<std::int32_t>(ahead < 0 ? 0 : ahead > length ? length : ahead);
    EquationRead read;
    const std::int32_t got = readNumbers(*equations.in, equationRow(equations.rows, r) + first, length - first, read.status);
    read.number = first + got;
    return read;
}

void readEquationAgain(Equations& equations, std::int32_t r) {
    if (equations.readAhead > firstNumberOf(equations, r)) equations.readAhead = firstNumberOf(equations, r);
}
