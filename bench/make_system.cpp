// Writes a system of n equations to standard output in the form the program
// reads, for time-run:
//   nalvex_make_system N [random|anti-diagonal] [SEED]
// random: every value in [-10, 10) with six decimals (about 10 bytes each;
// n = 2000 gives some 40 MB). anti-diagonal: one non-zero coefficient per
// row, at column n-1-r, so every pivot needs its rows rotated.

#include "tests/system_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: nalvex_make_system N [random|anti-diagonal] [SEED]\n");
        return 2;
    }
    SystemTextOptions options;
    options.n = std::atoi(argv[1]);
    const char* kind = argc > 2 ? argv[2] : "random";
    if (std::strcmp(kind, "anti-diagonal") == 0) {
        options.antiDiagonal = true;
    } else if (std::strcmp(kind, "random") != 0) {
        std::fprintf(stderr, "unknown kind: %s\n", kind);
        return 2;
    }
    options.seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
    if (options.n < 1) {
        std::fprintf(stderr, "N must be at least 1\n");
        return 2;
    }
    const std::string text = systemText(options);
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}
