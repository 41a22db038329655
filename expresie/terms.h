// Terms, the cell store of list cells, the parser of terms and definitions, and the program's
// own stops.
//
// A term value is a 16-bit signed integer: -k is symbol k (a name or a number), 0 the empty list,
// c >= 1 a non-empty list whose first cell is c. A cell holds one element (head) and the index
// of the cell of the next element (tail, 0 after the last).
#pragma once

#include <cstdint>
#include <string_view>

#include "lexer.h"

namespace expresie {

inline constexpr int CellLimit = 200;

struct Cell {
    int16_t head = 0;
    int16_t tail = 0;
};

// Empties the cell store.
void startCells();
int16_t newCell(int16_t head, int16_t tail);  // the 201st stops the program
Cell cell(int16_t index);
int cellsTaken();

// One term from the current token on; the token after it is left as the current token.
int16_t parseTerm();

// The definition section up to and including the token after EOD.
void parseDefinitions();

// The current token must be of this kind; otherwise the token is refused.
void expect(Token kind);

// A refused token: "Eroare sintactica", or "Prea multe simboluri" when the token is a name or
// number that found the symbol table full.
[[noreturn]] void refuseToken();

// The program's own stop: every answer already written reaches "expresie.out", then the message
// goes to standard output and one line is read from standard input, up to a CR or an LF (at its
// end the program goes on at once); then exit status 0.
[[noreturn]] void stopWith(std::string_view message);

}  // namespace expresie
