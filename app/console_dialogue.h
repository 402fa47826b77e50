#pragma once

#include "app/run_settings.h"
#include "platform/console.h"

#include <cstdint>

// The whole dialogue of one run on the given console: banner, count, the
// equations, the solve and one of the outcome screens, then the key wait.
// Returns the exit status: 0 when all of its output was written, 1 when
// some of it could not be (the dialogue still runs to its end, the output
// that cannot be delivered dropped), so that a script can tell a run whose
// results never arrived.
std::int32_t runDialogue(Console& console, const RunSettings& settings = {});

// The same on the process's own console.
std::int32_t runDialogue();
