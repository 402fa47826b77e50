#pragma once

#include <cstdint>

// How the members of a team share the rows of a back substitution: each
// takes rows from the bottom up, as they come, and keeps a few in hand. It
// works the most urgent of them (the lowest, which the rows above it wait
// for) that can go on, together with the next one that can (a new row
// taken for the purpose if none can and there is room): two rows' passes
// by turns, each filling the other's wait on its own last division. A row
// whose next pass subtracts a row not yet final is left where it stands
// while another goes on, and a new row is taken when all in hand must
// wait. So a member waits only when every row it holds waits, and a row
// waits only for rows below it, which are always worked by someone: the
// lowest row not final waits for none.

// The team task: context is the Substitution (substitution.h) whose
// nextRow counts down the rows still to take.
void substituteRows(void* context, std::int32_t member, std::int32_t members);
