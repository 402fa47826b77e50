#pragma once

#include <cstddef>
#include <cstdint>

// A few threads that one phase of work shares among its members, for the
// length of that phase. The caller is member 0 and works too, so a team of
// one is the caller alone. Which member works a piece may be fixed by its
// index (shares.h) or taken by whoever is free first (row_blocks.h); the
// callers keep every piece's result independent of which member works it,
// so what they compute is the same for any number of members and any timing.
struct WorkerTeamState;

// The most members a team has, however many are asked for.
constexpr std::int32_t largestTeam = 64;

struct WorkerTeam {
    std::int32_t wanted = 1;   // members asked for; threads start on first use
    std::int32_t members = 1;  // members it has
    WorkerTeamState* state = nullptr;
};

// A team of up to `wanted` members: the caller and wanted - 1 threads, which
// are started when the first task large enough to share comes. When a thread
// cannot be created (no memory for its stack, a limit on threads) the team
// goes on with the members it has, down to the caller alone; that is never
// an error.
void startTeam(WorkerTeam& team, std::int32_t wanted);

// The most memory a team started with `wanted` members holds once its
// threads run: their stacks, what the system keeps for each thread, and
// the state they share. 0 for a team of one, which is the caller alone.
std::size_t teamBytes(std::int32_t wanted);

// Ends the threads and leaves a team of one.
void stopTeam(WorkerTeam& team);

using TeamTask = void (*)(void* context, std::int32_t member, std::int32_t members);

// Runs task(context, member, members) once on every member at the same time
// and returns when all have returned. What one member writes before it
// returns is seen by every member after runTeam returns. shares is how many
// pieces the work has (rows, say): with fewer than two for each member the
// caller does it all, as the team of one it then is (members = 1), since
// waking the threads would cost more.
void runTeam(WorkerTeam& team, TeamTask task, void* context, std::int32_t shares);
