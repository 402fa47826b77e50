// The one generator of systems' texts.

#include "tests/system_text.h"

#include <cstdio>
#include <iterator>
#include <random>

namespace {

// The value written as the notation asks, into number.
void writeValue(char (&number)[64], double value, bool onDiagonal, Notation notation, std::mt19937_64& random) {
    switch (notation) {
    // A coefficient off the anti-diagonal is a plain zero.
    case Notation::SixDecimals: std::snprintf(number, sizeof number, value == 0.0 ? "0" : "%.6f", value); return;
    case Notation::OneDigit: std::snprintf(number, sizeof number, "%d", static_cast<int>(value) % 10); return;
    case Notation::Typed: {
        const char* const forms[] = {"%d", "%d.5", "-%d", "%d.25e1", "+%d"};
        // Never zero: a change of any number changes the system.
        const int whole = static_cast<int>(value < 0 ? -value : value);
        const int magnitude = onDiagonal ? whole : 1 + whole % 9;
        std::snprintf(number, sizeof number, onDiagonal ? "%d" : forms[random() % std::size(forms)], magnitude);
        return;
    }
    case Notation::Varied:
        switch (random() % 8) {
        case 0: std::snprintf(number, sizeof number, "%d", static_cast<int>(value)); return;
        case 1: std::snprintf(number, sizeof number, "%.3e", value); return;
        case 2: std::snprintf(number, sizeof number, "%.30f", value); return;
        // So small it rounds to a signed zero: valid, and only the scanner
        // reads it.
        case 3: std::snprintf(number, sizeof number, onDiagonal ? "%.6f" : "%.2fe-400", value); return;
        default: std::snprintf(number, sizeof number, "%.6f", value); return;
        }
    }
}

}  // namespace

std::string systemText(const SystemTextOptions& options, std::vector<std::size_t>* equationStarts) {
    std::mt19937_64 random(options.seed);
    const bool varied = options.spacing == Spacing::Varied;
    std::string text = std::to_string(options.n) + (varied && random() % 2 ? "\r\n" : "\n");
    const char* const separators[] = {" ", " ", " ", "\t", "  ", " \t ", "\r\n", "\n"};
    char number[64];
    bool separated = true;  // whether the text so far ends in whitespace
    for (std::int32_t r = 0; r < options.n; ++r) {
        for (std::int32_t k = 0; k <= options.n; ++k) {
            const bool onDiagonal = k == (options.antiDiagonal ? options.n - 1 - r : r);
            double value = std::uniform_real_distribution<double>(-options.range, options.range)(random);
            if (onDiagonal) value += options.diagonal;
            if (options.antiDiagonal && !onDiagonal && k != options.n) value = 0.0;
            writeValue(number, value, onDiagonal, options.notation, random);
            if (!separated) {
                // Now and then a number with a sign follows the last one
                // directly.
                if (!varied) {
                    text += ' ';
                } else if (number[0] != '-' || random() % 4 != 0) {
                    text += separators[random() % std::size(separators)];
                }
            }
            if (k == 0 && equationStarts != nullptr) equationStarts->push_back(text.size());
            text += number;
            separated = false;
            if (k == options.n && (!varied || random() % 4 != 0)) {
                text += varied && random() % 2 ? "\r\n" : "\n";
                separated = true;
            }
        }
    }
    return text;
}
