/*
 * Splits the input into tokens by looking at one character ahead, and numbers each distinct name
 * or number in a shared table. nextToken picks the token from the lookahead; runs of letters or
 * digits pass through readRun, then takeInterned, which has intern find or add the text. All state
 * sits in file-level variables, so one input is read at a time. startLexer has to come before
 * nextToken, because the input pointer starts out null.
 */
#include "lexer.h"

#include <array>

namespace expresie {

namespace {

struct Symbol {
    std::array<char, TextLimit> text{};
    uint8_t length = 0;
    int16_t binding = 0;
};

// Entry 0 stays unused so that a symbol index is its own table position.
std::array<Symbol, SymbolLimit + 1> symbols;
int nextFreeSymbol = 1;  // the index the next new symbol takes

kit::TextIn* input = nullptr;
char current = ' ';
Token kind = Token::Other;
int16_t symbol = 0;

void advance() { current = input->next(); }

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLineEnd(char c) { return c == '\r' || c == '\n'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Letters (in upper case) or digits, while the lookahead is one; text past the limit is dropped
// but the whole run is consumed.
template <typename Accepts, typename Form>
std::string_view readRun(std::array<char, TextLimit>& text, Accepts accepts, Form form) {
    size_t length = 0;
    while (accepts(current)) {
        if (length < text.size()) text[length++] = form(current);
        advance();
    }
    // The view points into the caller's buffer, so it holds only as long as that buffer does.
    return {text.data(), length};
}

void takeInterned(Token found, std::string_view text) {
    // A symbol of 0 doubles as the sign that the table had no place for the text.
    symbol = intern(text);
    kind = symbol != 0 ? found : Token::NoRoom;
}

}  // namespace

void startLexer(kit::TextIn& in) {
    input = &in;
    // The blank means no input is read here; the first nextToken skips it and fetches the real
    // first character.
    current = ' ';
    kind = Token::Other;
    symbol = 0;
    symbols = {};
    nextFreeSymbol = 1;
}

void nextToken() {
    kind = Token::Other;
    symbol = 0;
    std::array<char, TextLimit> text;
    while (current == ' ' || current == '\t') advance();
    if (isLineEnd(current)) {
        while (isLineEnd(current)) advance();
        kind = Token::EndOfLine;
    } else if (isLetter(current)) {
        std::string_view word = readRun(text, isLetter, upper);
        // Keywords are matched after upper-casing and before interning, so they take no table
        // entry.
        if (word == "EOD") {
            kind = Token::EndOfDefinitions;
        } else if (word == "EOE") {
            kind = Token::EndOfQueries;
        } else {
            takeInterned(Token::Name, word);
        }
    } else if (isDigit(current)) {
        takeInterned(Token::Number, readRun(text, isDigit, [](char c) { return c; }));
    } else if (current == kit::EndOfText) {
        // Not consumed: every later call sees the end again.
        kind = Token::EndOfFile;
    } else {
        switch (current) {
        case '(': kind = Token::Open; break;
        case ')': kind = Token::Close; break;
        case '=': kind = Token::Equals; break;
        case '?': kind = Token::Question; break;
        default: break;
        }
        // Consumed even when no case matched, so a stray character gives one Other and reading
        // moves on.
        advance();
    }
}

Token tokenKind() { return kind; }
int16_t tokenSymbol() { return symbol; }

int16_t intern(std::string_view text) {
    for (int k = 1; k < nextFreeSymbol; ++k) {
        const Symbol& entry = symbols[k];
        if (std::string_view(entry.text.data(), entry.length) == text) {
            return static_cast<int16_t>(k);
        }
    }
    // Checked after the search, so a full table still finds texts it already holds.
    if (nextFreeSymbol > SymbolLimit || text.size() > TextLimit) return 0;
    Symbol& entry = symbols[nextFreeSymbol];
    entry.length = static_cast<uint8_t>(text.size());
    text.copy(entry.text.data(), text.size());
    entry.binding = 0;
    return static_cast<int16_t>(nextFreeSymbol++);
}

std::string_view symbolText(int16_t k) { return {symbols[k].text.data(), symbols[k].length}; }
int16_t binding(int16_t k) { return symbols[k].binding; }
void bind(int16_t k, int16_t value) { symbols[k].binding = value; }

}  // namespace expresie
