/*
 * Checks the split through real argv arrays and directly on tails.
 */
#include "args.h"

#include <gtest/gtest.h>

namespace kit {
namespace {

TEST(Arguments, SplitsTheJoinedTailAtBlanksAndControlCharacters) {
    // The joined tail is "3 Ion Popescu", a blank, a tab, "7" and code 1: b yields two words, c
    // only "7".
    char program[] = "p", a[] = "3", b[] = "Ion Popescu", c[] = "\t7\x01";
    char* argv[] = {program, a, b, c, nullptr};
    Arguments args(4, argv);
    EXPECT_EQ(args.count(), 4u);
    EXPECT_EQ(args.at(1), "3");
    EXPECT_EQ(args.at(2), "Ion");
    EXPECT_EQ(args.at(3), "Popescu");
    EXPECT_EQ(args.at(4), "7");
    EXPECT_EQ(args.at(5), "");
    EXPECT_EQ(args.at(0), "");
}

TEST(Arguments, EmptyArgumentsVanishFromTheTail) {
    EXPECT_EQ(splitCommandTail("  5"), std::vector<std::string>{"5"});
    EXPECT_TRUE(splitCommandTail("").empty());
}

}  // namespace
}  // namespace kit
