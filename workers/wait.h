#pragma once

// How one member waits for another: every wait of a team's members goes
// through here, so how a member waits is decided in one place.

#include <atomic>
#include <cstdint>

// Waits until word no longer holds `from` and returns what it holds then,
// read with acquire ordering: what the member that changed it wrote before
// its announce is seen after this returns.
//
// It first spins, reading the word between pauses, for up to
// spinMicroseconds: most waits of a phase (a task handed out per panel and
// per pivot, a row awaited by the next) end sooner than a sleep and a wake
// would take. Then it sleeps (the platform's sleepWhile) until an announce
// on the word wakes it, so a member that waits long (a machine busy with
// other work, a CPU quota spent) leaves the processor to others.
std::int32_t awaitChange(const std::atomic<std::int32_t>& word, std::int32_t from);

// How long awaitChange spins before it sleeps.
constexpr int spinMicroseconds = 50;

// Stores value into word with release ordering and wakes every member asleep
// in awaitChange on it. Every change of a word that a member may be waiting
// on must be made here: a plain store wakes nobody. When nobody sleeps on
// the word it costs an exchange and a read, no call into the system.
void announce(std::atomic<std::int32_t>& word, std::int32_t value);
