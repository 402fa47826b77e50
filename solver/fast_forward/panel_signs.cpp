// The bits of the zeros' signs left of a panel's pivots.

#include "solver/fast_forward/panel_signs.h"

#include <cmath>

void updateSigns(ZeroSigns& signs, double* const* rows, const Panel& panel, std::int32_t j, std::int32_t last,
                 const std::uint64_t* allSteps) {
    std::uint64_t* own = signs.rows[j];
    const double* row = rows[j];
    // Words of the columns left of the panel; the bits of the panel's columns
    // in the last of them are set afresh below, and those further right are
    // not read before their own pivots set them.
    const std::int32_t words = signWords(panel.first);
    if (allSteps != nullptr) {
        for (std::int32_t w = 0; w < words; ++w) own[w] &= ~allSteps[w];
    } else {
        for (std::int32_t s = panel.first; s < last; ++s) {
            if (row[s] == 0.0) continue;
            const std::uint64_t* pivotBits = signs.rows[s];
            for (std::int32_t w = 0; w < words; ++w) own[w] &= ~pivotBits[w];
        }
    }
    for (std::int32_t c = panel.first; c < last; ++c) {
        bool negative = row[c] == 0.0 && std::signbit(row[c]);
        for (std::int32_t s = c + 1; s < last && negative; ++s) {
            if (row[s] != 0.0) negative = !signBit(signs.rows[s], c);
        }
        setSignBit(own, c, negative);
    }
}

const std::uint64_t* unionOfPivotSigns(ZeroSigns& signs, const Panel& panel) {
    const std::int32_t words = signWords(panel.first);
    for (std::int32_t w = 0; w < words; ++w) signs.scratch[w] = 0;
    for (std::int32_t s = panel.first; s < panel.end; ++s) {
        if (!panel.divided[s - panel.first]) continue;
        for (std::int32_t w = 0; w < words; ++w) signs.scratch[w] |= signs.rows[s][w];
    }
    return signs.scratch;
}
