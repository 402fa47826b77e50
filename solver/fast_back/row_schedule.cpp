// The members' loop of a back substitution: a few rows in hand, the most
// urgent that can go on worked first.

#include "solver/fast_back/row_schedule.h"

#include "solver/block_sizes.h"
#include "solver/fast_back/row_work.h"

#include <atomic>

namespace {

// The rows a member holds, the most urgent (the lowest, highest index)
// first: rows are taken from the bottom up, so a new one goes last.
struct RowsInHand {
    RowWork rows[rowsInHand];
    std::int32_t blockedOn[rowsInHand];  // the row each waits for, or -1
    std::int32_t count = 0;
};

void drop(RowsInHand& hand, std::int32_t k) {
    for (std::int32_t i = k; i + 1 < hand.count; ++i) {
        hand.rows[i] = hand.rows[i + 1];
        hand.blockedOn[i] = hand.blockedOn[i + 1];
    }
    --hand.count;
}

// The most urgent row in hand after `after` that can go on, or -1.
std::int32_t readyRow(const Substitution& substitution, const RowsInHand& hand, std::int32_t after = -1) {
    for (std::int32_t k = after + 1; k < hand.count; ++k) {
        if (hand.blockedOn[k] < 0 || rowState(substitution, hand.blockedOn[k]) != RowState::Pending) return k;
    }
    return -1;
}

// A new row into the hand, if one is left and there is room; false if not.
bool takeRow(Substitution& substitution, RowsInHand& hand, bool& rowsLeft) {
    if (!rowsLeft || hand.count == rowsInHand) return false;
    const std::int32_t j = substitution.nextRow.fetch_sub(1, std::memory_order_relaxed);
    if (j < 0) {
        rowsLeft = false;
        return false;
    }
    startRow(substitution, j, hand.rows[hand.count]);
    hand.blockedOn[hand.count] = -1;
    ++hand.count;
    return true;
}

// Rows k and other (k < other) of the hand, taken on at once.
void advancePair(Substitution& substitution, RowsInHand& hand, std::int32_t k, std::int32_t other) {
    RowWork* work[2] = {&hand.rows[k], &hand.rows[other]};
    std::int32_t* blockedOn[2] = {&hand.blockedOn[k], &hand.blockedOn[other]};
    RowStep step[2];
    hand.blockedOn[k] = -1;
    hand.blockedOn[other] = -1;
    advanceRows(substitution, work, blockedOn, step);
    if (step[1] == RowStep::Finished) drop(hand, other);
    if (step[0] == RowStep::Finished) drop(hand, k);
}

}  // namespace

void substituteRows(void* context, std::int32_t, std::int32_t) {
    Substitution& substitution = *static_cast<Substitution*>(context);
    RowsInHand hand;
    bool rowsLeft = true;
    for (;;) {
        const std::int32_t k = readyRow(substitution, hand);
        if (k >= 0) {
            // Two rows go by turns where two can go on, a new one taken for
            // the purpose if need be.
            std::int32_t other = readyRow(substitution, hand, k);
            if (other < 0 && takeRow(substitution, hand, rowsLeft)) other = hand.count - 1;
            if (other >= 0) {
                advancePair(substitution, hand, k, other);
            } else {
                hand.blockedOn[k] = -1;
                if (advanceRow(substitution, hand.rows[k], hand.blockedOn[k]) == RowStep::Finished) drop(hand, k);
            }
            continue;
        }
        if (takeRow(substitution, hand, rowsLeft)) continue;
        if (hand.count == 0) return;
        // Every row in hand waits: for the row the most urgent one needs.
        waitForRow(substitution, hand.blockedOn[0]);
    }
}
