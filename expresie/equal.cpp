#include "equal.h"

#include <array>
#include <bitset>

#include "lexer.h"
#include "terms.h"

namespace expresie {

namespace {

struct Pair {
    int16_t a = 0;
    int16_t b = 0;
};

std::array<Pair, PairLimit> pairs;
int pairCount = 0;
// The pairs on the stack by their two lists (cell indices 0..200, both orders), so that a lookup
// costs one bit instead of a walk over up to 200 pairs. It changes no answer.
std::array<std::bitset<CellLimit + 1>, CellLimit + 1> onStack;

bool startsWith(int16_t value, char low, char high) {
    if (value >= 0) return false;
    std::string_view text = symbolText(static_cast<int16_t>(-value));
    return !text.empty() && text[0] >= low && text[0] <= high;
}

bool assumed(int16_t a, int16_t b) { return onStack[a][b]; }

void push(int16_t a, int16_t b) {
    if (pairCount == PairLimit) stopWith("Stack overflow");
    pairs[pairCount++] = {a, b};
    onStack[a][b] = true;
    onStack[b][a] = true;
}

}  // namespace

bool isName(int16_t value) { return startsWith(value, 'A', 'Z'); }
bool isNumber(int16_t value) { return startsWith(value, '0', '9'); }

int16_t resolve(int16_t value) {
    // Without a ring, each step reaches a name not met before, so more steps than there are
    // symbols means the names go round for ever.
    for (int steps = 0; isName(value); ++steps) {
        if (steps > SymbolLimit) stopWith("Definitie circulara");
        value = binding(static_cast<int16_t>(-value));
    }
    return value;
}

void emptyAssumptions() {
    for (int i = 0; i < pairCount; ++i) {
        onStack[pairs[i].a][pairs[i].b] = false;
        onStack[pairs[i].b][pairs[i].a] = false;
    }
    pairCount = 0;
}
int assumptionCount() { return pairCount; }

// Each level of recursion below the first has pushed a pair, so the depth is at most
// PairLimit + 1 calls.
bool equal(int16_t a, int16_t b) {
    int16_t c = resolve(a);
    int16_t d = resolve(b);
    if (isNumber(c)) return c == d;
    if (isNumber(d)) return false;
    if (assumed(c, d)) return true;
    push(c, d);
    bool same = true;
    int16_t p = c;
    int16_t q = d;
    // Once an element pair differs, nothing more is compared, but the walk still goes to the
    // end of the shorter list.
    while (p != 0 && q != 0) {
        if (same) same = equal(cell(p).head, cell(q).head);
        p = cell(p).tail;
        q = cell(q).tail;
    }
    if (p != 0 || q != 0) same = false;
    return same;
}

}  // namespace expresie
