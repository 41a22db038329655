// The tokens of "expresie.in" and the symbol table that names and numbers share.
//
// The lexer keeps one character of lookahead and one current token. Every name and every number
// is interned, so equal texts always get the same symbol index; the index space is 1..130 and
// index 0 is never a symbol.
#pragma once

#include <cstdint>
#include <string_view>

#include "textin.h"

namespace expresie {

enum class Token : uint8_t {
    Name = 0,            // a run of letters, other than the two keywords
    Number = 1,          // a run of decimal digits, kept as text
    EndOfFile = 2,       // the character 26, for ever once met
    EndOfLine = 3,       // a run of CR and LF characters
    Equals = 4,
    Question = 5,
    Open = 6,
    Close = 7,
    Other = 8,           // any other character (consumed)
    EndOfDefinitions = 9,  // the letter run EOD in any case
    EndOfQueries = 10,     // the letter run EOE in any case
    // A name or number that would need a 131st table entry. No rule of the grammar accepts it,
    // and the parser reports it as the table's overflow where it refuses it.
    NoRoom = 11,
};

inline constexpr int SymbolLimit = 130;
inline constexpr int TextLimit = 255;

// Starts reading tokens from in: the lookahead is a blank and the symbol table is empty.
void startLexer(kit::TextIn& in);

// Reads the next token into the current token.
void nextToken();
Token tokenKind();
int16_t tokenSymbol();  // the symbol of a Name or Number token; 0 otherwise

// The index of the entry with this text, created with binding 0 if new; 0 when the text is new
// and the table is full.
int16_t intern(std::string_view text);

std::string_view symbolText(int16_t symbol);
int16_t binding(int16_t symbol);
void bind(int16_t symbol, int16_t value);

}  // namespace expresie
