/*
 * Runs the lexer over short strings and checks the kinds, texts and symbol numbers it gives. Each
 * test begins with startOn, after which the first token is already current, so a test reads
 * tokenKind or tokenSymbol before its first nextToken. Symbol numbers are compared as plain
 * values, which relies on numbering that begins again at 1 for each input.
 */
#include "lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_input.h"

namespace expresie {
namespace {

struct Seen {
    Token kind;
    std::string text;  // the symbol's text for names and numbers
    bool operator==(const Seen&) const = default;
};

// GoogleTest calls this to print a Seen when a comparison fails.
void PrintTo(const Seen& seen, std::ostream* os) {
    *os << static_cast<int>(seen.kind) << ":" << seen.text;
}

std::vector<Seen> tokensOf(const std::string& text) {
    startOn(text);
    std::vector<Seen> seen;
    // The bound ends the loop even if the end of the text is never reported; the longest case
    // below gives 8 tokens.
    for (int i = 0; i < 50; ++i) {
        Token kind = tokenKind();
        // Copied into a string because symbolText returns a view into the symbol table, which may
        // change later.
        std::string symbol =
            tokenSymbol() != 0 ? std::string(symbolText(tokenSymbol())) : std::string();
        seen.push_back({kind, symbol});
        if (kind == Token::EndOfFile) break;
        nextToken();
    }
    return seen;
}

constexpr Token N = Token::Name, D = Token::Number, F = Token::EndOfFile, L = Token::EndOfLine;

TEST(Lexer, SplitsTextIntoTokens) {
    struct Case {
        const char* text;
        std::vector<Seen> tokens;
    };
    const Case cases[] = {
        {"abc ABC aBc", {{N, "ABC"}, {N, "ABC"}, {N, "ABC"}, {F, ""}}},
        {"eod Eoe EODX", {{Token::EndOfDefinitions, ""}, {Token::EndOfQueries, ""}, {N, "EODX"}, {F, ""}}},
        {"X1 12ab 007", {{N, "X"}, {D, "1"}, {D, "12"}, {N, "AB"}, {D, "007"}, {F, ""}}},
        {"=?()\t-+,", {{Token::Equals, ""}, {Token::Question, ""}, {Token::Open, ""},
                       {Token::Close, ""}, {Token::Other, ""}, {Token::Other, ""},
                       {Token::Other, ""}, {F, ""}}},
        // Line ends merge; blanks between them end the run, so a blank line is a second one.
        {"A\r\n\r\n\n\rB \t\r\n  \r\nC", {{N, "A"}, {L, ""}, {N, "B"}, {L, ""}, {L, ""}, {N, "C"}, {F, ""}}},
        {"A\x01\x1a" "B", {{N, "A"}, {Token::Other, ""}, {F, ""}}},
        {"", {{F, ""}}},
    };
    for (const Case& c : cases) EXPECT_EQ(tokensOf(c.text), c.tokens) << c.text;
}

TEST(Lexer, EndOfFileRepeatsForEver) {
    startOn("A");
    nextToken();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tokenKind(), Token::EndOfFile);
        nextToken();
    }
}

TEST(Lexer, NamesAndNumbersAreCutAt255Characters) {
    // Upper-cased and cut to 255 characters, this becomes 255 times Q, the same text as the second
    // word, so both get one symbol.
    std::string longName = std::string(255, 'q') + std::string(45, 'Z');
    std::string longNumber = std::string(300, '9');
    startOn(longName + " " + std::string(255, 'Q') + " " + longNumber + " X");
    int16_t first = tokenSymbol();
    EXPECT_EQ(symbolText(first), std::string(255, 'Q'));
    nextToken();
    EXPECT_EQ(tokenSymbol(), first);
    nextToken();
    EXPECT_EQ(symbolText(tokenSymbol()), std::string(255, '9'));
    nextToken();
    EXPECT_EQ(symbolText(tokenSymbol()), "X");  // the whole long run was consumed
}

TEST(Lexer, SymbolsAreNumberedInOrderOfFirstAppearance) {
    startOn("B 5 B A 5");
    std::vector<int16_t> symbols;
    while (tokenKind() != Token::EndOfFile) {
        symbols.push_back(tokenSymbol());
        nextToken();
    }
    // Names and numbers share one sequence: B is 1, 5 is 2, A is 3, and repeats return the earlier
    // index.
    EXPECT_EQ(symbols, (std::vector<int16_t>{1, 2, 1, 3, 2}));
    EXPECT_EQ(binding(1), 0);
}

TEST(Lexer, FullTableGivesATokenThatNoRuleTakes) {
    std::string text;
    // The texts 1 to 130 fill the table, each getting the symbol equal to its own number.
    for (int k = 1; k <= SymbolLimit; ++k) text += std::to_string(k) + " ";
    startOn(text + "NEWNAME 130 77777 1");
    // Token 1 is already current, so 130 steps lead to NEWNAME, the 131st distinct text.
    for (int k = 1; k <= SymbolLimit; ++k) nextToken();
    EXPECT_EQ(tokenKind(), Token::NoRoom);
    EXPECT_EQ(tokenSymbol(), 0);
    nextToken();  // texts already in the table are still found
    EXPECT_EQ(tokenKind(), Token::Number);
    EXPECT_EQ(tokenSymbol(), SymbolLimit);
    nextToken();
    EXPECT_EQ(tokenKind(), Token::NoRoom);
    nextToken();
    EXPECT_EQ(tokenSymbol(), 1);
    EXPECT_EQ(intern("ANOTHER"), 0);
}

}  // namespace
}  // namespace expresie
