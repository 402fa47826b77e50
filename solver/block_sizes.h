#pragma once

#include <cstdint>

// How the fast phases cut their work into blocks, all in one place. None of
// these changes a bit of any result: every entry sees its own operations in
// the same order however the work is cut. They decide only how well the
// caches and the members of a team are used. (The sizes that follow from a
// processor's vectors and registers, the elimination chunk and the tiles of
// the columns right of a panel, are each kernel set's own: KernelSizes.)

// Members of a team: one for every this many rows of the system, and none
// but the caller below four times as many.
constexpr std::int32_t rowsPerMember = 48;

// Forward elimination. Pivots taken together in one pass over the rows
// below them (at most 64: a panel's steps are kept as bits of one word).
constexpr std::int32_t panelWidth = 64;
// A row's own panel columns go in blocks of this many, each block taking
// the steps left of it in one kernel call (32 rather than 16: a call on
// eight-lane vectors keeps four of them in flight instead of two, which
// pays there and costs nothing on four lanes).
constexpr std::int32_t panelBlockColumns = 32;
// The pivot rows' columns right of the panel are shared among the team in
// pieces of this many (a tile, of the kernel set's tileColumns, is ready for
// the rows below when all of its pieces are: every set's tile is a whole
// number of pieces). A team of one takes a whole tile at a time: its
// chunks then all have their full count of chains.
constexpr std::int32_t pivotPieceColumns = 128;
// The smallest block of rows below a panel that a member takes at a time;
// below the first panel, which has no panel before it, a larger one.
constexpr std::int32_t rowsBelowBlock = 4;
// A member works a block of rows below a panel in pieces of at most this
// many rows, whose steps it works out once for all the tiles.
constexpr std::int32_t rowsWithSteps = 32;
constexpr std::int32_t firstPanelRowsBlock = 8;
// Blocks of rows that may wait for the next panel's pivot rows before a
// member waits itself.
constexpr std::int32_t waitingBlocks = 32;

// Back substitution: passes of a row taken together, the entries below
// their divisors getting all their divisions in one walk.
constexpr std::int32_t passesPerSweep = 8;
// Rows a member keeps in hand, so that it has another to work on while one
// waits for a row below to become final.
constexpr std::int32_t rowsInHand = 4;
