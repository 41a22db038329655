// Equality of terms that may stand for infinite trees through cyclic definitions.
//
// Two terms are equal when, with every name replaced by its binding again and again, they unfold
// to the same tree. The check stays finite by keeping, within one query, every pair of lists it
// has started to compare: a pair met again counts as equal. That is sound because the first
// false result stops all further comparison in the query, so a pair that failed is never
// consulted again.
#pragma once

#include <cstdint>

namespace expresie {

inline constexpr int PairLimit = 200;

bool isName(int16_t value);
bool isNumber(int16_t value);

// Follows names to their bindings until a number, the empty list (0) or a cell is reached; an
// unbound name is the empty list. Names bound to one another in a ring stop the program.
int16_t resolve(int16_t value);

// Forgets every pair; done at the start of each query.
void emptyAssumptions();
int assumptionCount();

// A 201st pair of one query stops the program.
bool equal(int16_t a, int16_t b);

}  // namespace expresie
