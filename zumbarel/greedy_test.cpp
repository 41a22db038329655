/*
 * Checks the greedy rule and the play-out against a slow reference that tries every legal pair on
 * a copy of the board. Single moves are compared on small boards under every ownership of the
 * 2-cells, and whole games are compared move by move and then by result code. The reference reads
 * only cells and owners, while greedyMove reads cellsOf, so a test that changes owners by hand
 * must rebuild the classes first. Small sizes are covered exhaustively, larger ones by random
 * tests from a fixed seed.
 */
#include "greedy.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace zumbarel {
namespace {

// The greedy rule as the game's answerers define it, kept plain: every legal pair is scored by
// making the move on copies of the two tables and counting over all N cells.
struct PlainRule {
    int cells;
    GiverOrder order;

    // Changes cells and owners as makeMove does but leaves cellsOf stale, which is harmless here
    // because nothing in this struct reads it. Both owners are cleared first, so a cell that moves
    // away from 2 ends with none; a 3 giving to a 1 leaves two 2-cells, both the player's.
    static void move(Board& board, Move move, uint8_t player) {
        board.owner[move.giver] = NoOwner;
        board.owner[move.receiver] = NoOwner;
        --board.cell[move.giver];
        ++board.cell[move.receiver];
        if (board.cell[move.giver] == 2) board.owner[move.giver] = player;
        if (board.cell[move.receiver] == 2) board.owner[move.receiver] = player;
    }

    int16_t score(const Board& board, uint8_t player) const {
        int16_t total = 0;
        int16_t own = 0;
        for (int c = 1; c <= cells; ++c) {
            if (board.cell[c] != 2) continue;
            ++total;
            own += board.owner[c] == player;
        }
        // Own 2-cells less the opponent's: with five 2-cells of which two are the player's, 2 - (5
        // - 2) = -1.
        return static_cast<int16_t>(own - (total - own));
    }

    Move choose(const Board& board, uint8_t player) const {
        // Lower than any real score, which lies within -cells..cells, so the first legal pair is
        // always taken. If there is none, the move stays {0, 0}.
        int16_t bestScore = -1000;
        Move best;
        for (int step = 1; step <= cells; ++step) {
            // From the last, step 1 is cell N and step N is cell 1. Receivers run upward in either
            // order.
            const int giver = order == GiverOrder::FromLast ? cells + 1 - step : step;
            for (int receiver = 1; receiver <= cells; ++receiver) {
                // The giver must hold at least 2 more than the receiver: 3 to 1 is legal, while 2
                // to 1 would only swap the values. This also rules out a cell giving to itself.
                if (int{board.cell[giver]} - int{board.cell[receiver]} < 2) continue;
                Board trial = board;
                move(trial, {giver, receiver}, player);
                const int16_t s = score(trial, player);
                // Strictly greater, so the earliest pair scanned wins a tie; greedyMove has to
                // reproduce exactly this choice.
                if (s > bestScore) {
                    bestScore = s;
                    best = {giver, receiver};
                }
            }
        }
        return best;
    }

    bool over(const Board& board) const {
        for (int c = 1; c <= cells; ++c) {
            if (board.cell[c] != 2) return false;
        }
        return true;
    }

    // The moves of the whole play-out, and its result code.
    std::vector<Move> play(Board board, const char** code) const {
        std::vector<Move> moves;
        uint8_t player = FirstPlayer;
        // While the values add up to twice the number of cells, a board that is not over has a
        // cell above 2 and one below, so choose finds a legal move.
        while (!over(board)) {
            moves.push_back(choose(board, player));
            move(board, moves.back(), player);
            player = static_cast<uint8_t>(3 - player);
        }
        // At the end each cell holds 2 and has an owner, so those not counted are the second
        // player's: 3 of 7 leaves 4, and the code is "2".
        int first = 0;
        for (int c = 1; c <= cells; ++c) first += board.owner[c] == FirstPlayer;
        *code = cells - first < first ? "1" : cells - first == first ? "0" : "2";
        return moves;
    }
};

constexpr GiverOrder BothOrders[] = {GiverOrder::FromFirst, GiverOrder::FromLast};

TestValues valuesOf(const std::vector<int>& cells) {
    TestValues values;
    // The list counts from 0 and the cells from 1.
    for (size_t c = 0; c < cells.size(); ++c) values.cell[c + 1] = cells[c];
    return values;
}

// Every test of n cells in every order of its values: n values from 0..4 adding up to 2n.
std::vector<std::vector<int>> everyTest(int n) {
    std::vector<std::vector<int>> tests;
    std::vector<int> cells(static_cast<size_t>(n), 0);
    // Counts through all lists like an odometer whose first cell turns fastest, keeping those with
    // the right sum. For n = 2 it keeps {4,0}, {3,1}, {2,2}, {1,3} and {0,4}.
    for (;;) {
        int sum = 0;
        for (int v : cells) sum += v;
        if (sum == 2 * n) tests.push_back(cells);
        size_t at = 0;
        while (at < cells.size() && cells[at] == MaxValue) cells[at++] = 0;
        // Each cell was at its maximum and has been reset, so the last combination has been dealt
        // with.
        if (at == cells.size()) return tests;
        ++cells[at];
    }
}

// The moves of a play-out with the fast rule, checked against the plain one move by move, then
// the answer of playOut itself.
void expectSamePlayOut(const std::vector<int>& cells, GiverOrder order) {
    const int n = static_cast<int>(cells.size());
    const PlainRule plain {n, order};
    const Board start = startingBoard(valuesOf(cells), n);
    const char* plainCode = nullptr;
    const std::vector<Move> plainMoves = plain.play(start, &plainCode);

    Board board = start;
    uint8_t player = FirstPlayer;
    for (size_t k = 0; k < plainMoves.size(); ++k) {
        const Move move = greedyMove(board, player, order);
        // Stops at the first difference, since later moves would be compared on boards that no
        // longer match.
        ASSERT_TRUE(move.giver == plainMoves[k].giver && move.receiver == plainMoves[k].receiver)
            << ::testing::PrintToString(cells) << " givers from the " << (order == GiverOrder::FromLast ? "last" : "first")
            << ", move " << k + 1 << ": " << move.giver << " -> " << move.receiver << " instead of "
            << plainMoves[k].giver << " -> " << plainMoves[k].receiver;
        // Updates cellsOf step by step, so the next greedyMove also puts that upkeep to the test.
        makeMove(board, move, player);
        player = static_cast<uint8_t>(3 - player);
    }
    // playOut changes the board it is given, so it gets a fresh copy of the start.
    Board again = start;
    EXPECT_STREQ(playOut(again, n, order), plainCode) << ::testing::PrintToString(cells);
}

TEST(Greedy, StartingBoardGivesTheFirstPlayerTheLowerHalfOfTheTwos) {
    // Five cells hold 2, and 5 / 2 = 2 of them go to the first player: cells 1 and 3. Cells 5, 6
    // and 7 go to the second, and cells 2 and 4 have no owner.
    const Board board = startingBoard(valuesOf({2, 0, 2, 4, 2, 2, 2}), 7);
    const uint8_t expected[] = {FirstPlayer, NoOwner, FirstPlayer, NoOwner, SecondPlayer, SecondPlayer, SecondPlayer};
    for (int c = 1; c <= 7; ++c) EXPECT_EQ(board.owner[c], expected[c - 1]) << "cell " << c;
}

// Every board of up to 7 cells in every order, its 2-cells owned in every way, either player to
// move: the same move as the plain rule.
TEST(Greedy, ChoosesThePlainRulesMoveOnEveryBoardOfSmallGames) {
    for (int n = 1; n <= 7; ++n) {
        for (const std::vector<int>& cells : everyTest(n)) {
            Board board = startingBoard(valuesOf(cells), n);
            std::vector<int> twos;
            for (int c = 1; c <= n; ++c) {
                if (board.cell[c] == 2) twos.push_back(c);
            }
            // Bit k of owners decides who has the k-th 2-cell: with three of them, owners = 5
            // gives the first and third to the second player and the middle one to the first.
            for (unsigned owners = 0; owners < (1u << twos.size()); ++owners) {
                for (size_t k = 0; k < twos.size(); ++k) {
                    board.owner[twos[k]] = (owners >> k & 1) != 0 ? SecondPlayer : FirstPlayer;
                }
                // startingBoard filed the cells under its own split of the owners; without a
                // rebuild greedyMove would look in the wrong classes.
                buildClasses(board, n);
                for (GiverOrder order : BothOrders) {
                    for (uint8_t player : {FirstPlayer, SecondPlayer}) {
                        const Move fast = greedyMove(board, player, order);
                        // Boards of nothing but 2s are compared too; there both rules must answer
                        // {0, 0}.
                        const Move plain = PlainRule {n, order}.choose(board, player);
                        ASSERT_TRUE(fast.giver == plain.giver && fast.receiver == plain.receiver)
                            << ::testing::PrintToString(cells) << ", owners " << owners << ", player "
                            << int{player} << ", givers from the " << (order == GiverOrder::FromLast ? "last" : "first");
                    }
                }
            }
        }
    }
}

TEST(Greedy, PlaysThePlainRulesGameOnEveryTestOfSmallGames) {
    for (int n = 1; n <= 7; ++n) {
        for (const std::vector<int>& cells : everyTest(n)) {
            // A failed ASSERT inside the helper only returns from the helper; this wrapper ends
            // the test as well.
            for (GiverOrder order : BothOrders) ASSERT_NO_FATAL_FAILURE(expectSamePlayOut(cells, order));
        }
    }
}

// Valid tests of 1 to 30 cells: all 2s spread by random steps of one from a cell to another.
TEST(Greedy, PlaysThePlainRulesGameOnRandomTestsUpToThirtyCells) {
    // The fixed seed and the generator's standardized output give the same tests on each run.
    std::mt19937 random(20240611);
    for (int n = 1; n <= MaxCells; ++n) {
        for (int test = 0; test < 40; ++test) {
            std::vector<int> cells(static_cast<size_t>(n), 2);
            // From 0 to 4n steps, so up to 120 for 30 cells; with 0 steps the game is over before
            // its first move.
            const int steps = static_cast<int>(random() % static_cast<unsigned>(4 * n + 1));
            for (int step = 0; step < steps; ++step) {
                const size_t from = random() % cells.size();
                const size_t to = random() % cells.size();
                // Skipping these steps keeps each value within 0..MaxValue, and a step that is
                // made leaves the sum at 2n. With one cell both picks are the same, so the test
                // stays {2}.
                if (from == to || cells[from] == 0 || cells[to] == MaxValue) continue;
                --cells[from];
                ++cells[to];
            }
            for (GiverOrder order : BothOrders) ASSERT_NO_FATAL_FAILURE(expectSamePlayOut(cells, order));
        }
    }
}

}  // namespace
}  // namespace zumbarel
