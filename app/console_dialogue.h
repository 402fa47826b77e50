#pragma once

#include "app/run_settings.h"
#include "console/console.h"

#include <cstdint>

// The whole dialogue of one run on the given console: banner, count, the
// equations, the solve and one of the outcome screens, then the key wait.
// Returns the exit status, which is always 0.
std::int32_t runDialogue(Console& console, const RunSettings& settings = {});

// The same on the process's own console.
std::int32_t runDialogue();
