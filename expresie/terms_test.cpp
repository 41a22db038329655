/*
 * Checks how parsed terms are laid out in cells, how definitions bind, and which inputs stop the
 * program. Terms are parsed from strings given to startOn, then compared through shown or through
 * exact cell indices, which depend on the store starting empty. Cases that stop run inside
 * EXPECT_EXIT, in a child process, so the test itself carries on.
 */
#include "terms.h"

#include <gtest/gtest.h>

#include <string>

#include "lexer.h"
#include "test_input.h"

namespace expresie {
namespace {

// The term written back in a canonical form, from its cells.
std::string shown(int16_t value) {
    // Names are written as text and their bindings are not followed, so a cyclic definition cannot
    // make this run for ever.
    if (value < 0) return std::string(symbolText(static_cast<int16_t>(-value)));
    std::string text = "(";
    for (int16_t c = value; c != 0; c = cell(c).tail) {
        if (c != value) text += " ";
        text += shown(cell(c).head);
    }
    return text + ")";
}

TEST(Terms, ListsTakeOneCellPerElementInTheOrderTheyEnd) {
    startOn("(A (B C) ( ) 7) ?");
    int16_t value = parseTerm();
    EXPECT_EQ(shown(value), "(A (B C) () 7)");
    // A, B and C take cells 1 to 3, the inner list cell 4, the empty list cell 5 and 7 cell 6.
    EXPECT_EQ(cellsTaken(), 6);
    // The inner list's cells come before the outer cell that holds it.
    EXPECT_EQ(value, 1);
    EXPECT_EQ(cell(2).head, -2);
    EXPECT_EQ(cell(4).head, 2);
    EXPECT_EQ(tokenKind(), Token::Question);
}

TEST(Terms, EmptyListAndSymbolsTakeNoCells) {
    startOn("() X 05");
    EXPECT_EQ(parseTerm(), 0);
    EXPECT_EQ(parseTerm(), -1);
    EXPECT_EQ(parseTerm(), -2);
    EXPECT_EQ(cellsTaken(), 0);
}

TEST(Terms, DeepNestingNeedsNoRecursion) {
    constexpr int depth = 1000000;
    startOn(std::string(depth, '(') + std::string(depth, ')') + " ?");
    // Each closed list joins its parent as one cell: far more than the store holds.
    EXPECT_EXIT((redirectForStop(), parseTerm()), testing::ExitedWithCode(0), "Prea multe celule");
    // Opening lists takes no cells, so this input gets as far as the line end, which is refused.
    startOn(std::string(depth, '(') + "\r\n");
    EXPECT_EXIT((redirectForStop(), parseTerm()), testing::ExitedWithCode(0), "Eroare sintactica");
    startOn(std::string(100, '(') + std::string(100, ')') + " ?");
    int16_t value = parseTerm();
    // The innermost list is empty and the other 99 hold one element each.
    EXPECT_EQ(cellsTaken(), 99);
    EXPECT_EQ(shown(value), std::string(100, '(') + std::string(100, ')'));
}

TEST(Terms, DefinitionsBindTheLastTermAndSkipTheTokenAfterEod) {
    startOn("X = Y\r\nX = (A)\r\nY = X\r\nEOD 5 ?");
    parseDefinitions();
    EXPECT_EQ(shown(binding(intern("X"))), "(A)");
    EXPECT_EQ(binding(intern("Y")), -intern("X"));  // a name, not its binding
    EXPECT_EQ(tokenKind(), Token::Question);
}

TEST(Terms, StoreStopsAtThe201stCell) {
    startCells();
    for (int i = 1; i <= CellLimit; ++i) EXPECT_EQ(newCell(-1, 0), i);
    EXPECT_EXIT((redirectForStop(), newCell(-1, 0)), testing::ExitedWithCode(0), "Prea multe celule");
}

TEST(Terms, RefusedTokens) {
    // The first is refused because at least one definition must come before EOD, the last because
    // the text ends without a line end.
    const char* refused[] = {"EOD\r\n", "\r\nX = A\r\n", "5 = A\r\n", "X A\r\n", "X = A B\r\n",
                             "X = (A B\r\n", "X = )\r\n", "X = (A]\r\n", "X = A"};
    for (const char* text : refused) {
        startOn(text);
        EXPECT_EXIT((redirectForStop(), parseDefinitions()), testing::ExitedWithCode(0),
                    "^Eroare sintactica\r\n$")
            << text;
    }
}

}  // namespace
}  // namespace expresie
