#include "terms.h"

#include <array>
#include <cerrno>
#include <unistd.h>

#include "stop.h"

namespace expresie {

namespace {

// Entry 0 stays unused: a cell index of 0 means "no cell", the empty list or the end of a list.
std::array<Cell, CellLimit + 1> cells;
int cellCount = 1;  // the next free index

// The lists a term has opened and not yet closed, innermost last. A list that has taken no
// element yet needs nothing but to be counted, so only lists with elements get an entry (each
// owns at least one cell, so there are at most 200 of them), and each entry counts the empty
// lists opened inside it. Entry 0 stands for the term itself. This keeps a line of a million
// "(" within a small fixed table, with no recursion.
class OpenLists {
public:
    uint64_t depth() const { return depth_; }

    void open() {
        ++lists_[count_ - 1].emptyInside;
        ++depth_;
    }

    // A finished element joins the innermost open list.
    void add(int16_t element) {
        int16_t taken = newCell(element, 0);
        List& top = lists_[count_ - 1];
        if (top.emptyInside > 0) {
            --top.emptyInside;
            lists_[count_++] = {taken, taken, 0};
        } else {
            cells[top.last].tail = taken;
            top.last = taken;
        }
    }

    // The value of the innermost list, now closed.
    int16_t close() {
        --depth_;
        List& top = lists_[count_ - 1];
        if (top.emptyInside > 0) {
            --top.emptyInside;
            return 0;
        }
        --count_;
        return top.first;
    }

private:
    struct List {
        int16_t first = 0;
        int16_t last = 0;
        uint64_t emptyInside = 0;
    };
    std::array<List, CellLimit + 1> lists_{};
    int count_ = 1;
    uint64_t depth_ = 0;
};

// Up to and past the next line end of standard input, or to its end. A line ends at a CR, by the
// kit's line rule, and at an LF, which is what a terminal gives for the Enter key. Nothing after
// the CR is waited for: a lone CR ends the wait.
void readOneLine() {
    char c = 0;
    for (;;) {
        ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\r' || c == '\n') return;
    }
}

}  // namespace

void startCells() {
    cells = {};
    cellCount = 1;
}

int16_t newCell(int16_t head, int16_t tail) {
    if (cellCount > CellLimit) stopWith("Prea multe celule");
    cells[cellCount] = {head, tail};
    return static_cast<int16_t>(cellCount++);
}

Cell cell(int16_t index) { return cells[index]; }
int cellsTaken() { return cellCount - 1; }

int16_t parseTerm() {
    OpenLists lists;
    for (;;) {
        int16_t value = 0;
        Token kind = tokenKind();
        if (kind == Token::Name || kind == Token::Number) {
            value = static_cast<int16_t>(-tokenSymbol());
            nextToken();
        } else if (kind == Token::Open) {
            nextToken();
            lists.open();
            continue;
        } else if (kind == Token::Close && lists.depth() > 0) {
            nextToken();
            value = lists.close();
        } else {
            refuseToken();
        }
        if (lists.depth() == 0) return value;
        lists.add(value);
    }
}

void parseDefinitions() {
    do {
        expect(Token::Name);
        int16_t name = tokenSymbol();
        nextToken();
        expect(Token::Equals);
        nextToken();
        bind(name, parseTerm());
        expect(Token::EndOfLine);
        nextToken();
    } while (tokenKind() != Token::EndOfDefinitions);
    // The EOD keyword, then whatever follows it unseen (normally the end of its line).
    nextToken();
    nextToken();
}

void expect(Token kind) {
    if (tokenKind() != kind) refuseToken();
}

void refuseToken() {
    stopWith(tokenKind() == Token::NoRoom ? "Prea multe simboluri" : "Eroare sintactica");
}

void stopWith(std::string_view message) {
    // The answers already found are written before the wait, so that a program ended while it
    // waits still leaves them.
    kit::flushAllPending();
    kit::sayLine(message);
    readOneLine();
    kit::stopProgram(0);
}

}  // namespace expresie
