#include "equal.h"

#include <gtest/gtest.h>

#include <string>

#include "lexer.h"
#include "terms.h"
#include "test_input.h"

namespace expresie {
namespace {

// Parses the definitions, then the two terms of "a ? b", and compares them as one query does.
bool query(const std::string& definitions, const std::string& a, const std::string& b) {
    startOn(definitions + "EOD\r\n" + a + " ? " + b + "\r\n");
    parseDefinitions();
    int16_t left = parseTerm();
    nextToken();
    int16_t right = parseTerm();
    emptyAssumptions();
    return equal(left, right);
}

TEST(Equal, ResolveFollowsNamesToAValue) {
    startOn("A = B\r\nB = C\r\nC = 5\r\nEOD\r\n");
    parseDefinitions();
    EXPECT_TRUE(isName(-intern("A")));
    EXPECT_FALSE(isNumber(-intern("A")));
    EXPECT_EQ(resolve(-intern("A")), -intern("5"));
    EXPECT_TRUE(isNumber(resolve(-intern("A"))));
    EXPECT_EQ(resolve(-intern("UNBOUND")), 0);
}

TEST(Equal, ListComparedWithItselfIsWalkedAndEmptyListsArePushed) {
    EXPECT_TRUE(query("L = (A L)\r\n", "L", "L"));
    // (L, L), then A against A as two empty lists; L's second occurrence is assumed.
    EXPECT_EQ(assumptionCount(), 2);
}

TEST(Equal, FalseStopsFurtherComparisonsOfTheQuery) {
    // The first elements differ, so the long second elements are never compared.
    EXPECT_FALSE(query("Z = 1\r\n", "(1 (A B C D))", "(2 (A B C D))"));
    EXPECT_EQ(assumptionCount(), 1);
    EXPECT_FALSE(query("Z = 1\r\n", "(1 2)", "(1 2 3)"));
}

TEST(Equal, LongChainOfNamesIsNoRing) {
    // 130 names, each bound to the next, the last one unbound: the longest chain the table holds.
    auto name = [](int k) { return std::string{'N', char('A' + k / 26), char('A' + k % 26)}; };
    std::string definitions;
    for (int k = 0; k + 1 < SymbolLimit; ++k) definitions += name(k) + " = " + name(k + 1) + "\r\n";
    EXPECT_TRUE(query(definitions, "NAA", "()"));
}

TEST(Equal, NamesInARingStop) {
    EXPECT_EXIT((redirectForStop(), query("X = Y\r\nY = X\r\n", "(1)", "(X)")),
                testing::ExitedWithCode(0), "^Definitie circulara\r\n$");
    EXPECT_EXIT((redirectForStop(), query("X = X\r\n", "X", "1")), testing::ExitedWithCode(0),
                "^Definitie circulara\r\n$");
}

}  // namespace
}  // namespace expresie
