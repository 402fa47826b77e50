#pragma once

// The built program that the end-to-end tests start.

#include <unistd.h>

// Replaces the calling (child) process with the program: directly, or
// through the emulator that runs it when it is built for another
// architecture than the tests. Returns only when the exec fails.
inline void execProgramUnderTest() {
#ifdef NALVEX_PROGRAM_EMULATOR
    execl(NALVEX_PROGRAM_EMULATOR, NALVEX_PROGRAM_EMULATOR, NALVEX_BINARY, static_cast<char*>(nullptr));
#else
    execl(NALVEX_BINARY, "nalvex", static_cast<char*>(nullptr));
#endif
}
