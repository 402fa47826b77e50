#pragma once

#include <cstdint>

// How the fast phases cut their work into blocks, all in one place. None of
// these changes a bit of any result: every entry sees its own operations in
// the same order however the work is cut. They decide only how well the
// caches and the members of a team are used. (The kernel sets' own chunk
// sizes, which follow from a processor's registers, stay with each set.)

// Members of a team: one for every this many rows of the system, and none
// but the caller below four times as many.
constexpr std::int32_t rowsPerMember = 48;

// Forward elimination. Pivots taken together in one pass over the rows
// below them (at most 64: a panel's steps are kept as bits of one word).
constexpr std::int32_t panelWidth = 64;
// A row's own panel columns go in blocks of this many, each block taking
// the steps left of it in one kernel call.
constexpr std::int32_t panelBlockColumns = 16;
// The columns right of a panel go by tiles of this many, so that the tile
// of every pivot row stays in the cache while a block of rows passes it.
// 384 is a whole number of the widest elimination chunk (48 entries) as
// well as of pivot pieces: a tile of 512 ended in a chunk of 32 entries, too
// few chains to hide the latency of a step, and measured 4-5% slower.
constexpr std::int32_t tileColumns = 384;
// The pivot rows' columns right of the panel are shared among the team in
// pieces of this many (a tile is ready for the rows below when all of its
// pieces are).
constexpr std::int32_t pivotPieceColumns = 128;
static_assert(tileColumns % pivotPieceColumns == 0, "a tile is whole pieces");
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
