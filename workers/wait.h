#pragma once

#include <atomic>
#include <cstdint>

// How one member waits for another: every wait of a team's members goes
// through here, so how a member waits is decided in one place.

// One round of waiting: a pause, and every 64th round the processor given
// away, in case the member waited for has none (a machine busy with other
// work).
void relax(int round);

// Spins until done() is true or `rounds` rounds have passed; returns whether
// it is true. For a wait that has a slower way to go on waiting after it.
template <typename Done>
bool spinUntil(Done&& done, int rounds) {
    for (int round = 0; round < rounds; ++round) {
        if (done()) return true;
        relax(round);
    }
    return done();
}

// Waits until word no longer holds `from` and returns what it holds then,
// read with acquire ordering: what the member that changed it wrote before
// its release store is seen after this returns.
std::int32_t awaitChange(const std::atomic<std::int32_t>& word, std::int32_t from);

// Stores value into word with release ordering, for the members waiting in
// awaitChange.
void announce(std::atomic<std::int32_t>& word, std::int32_t value);
