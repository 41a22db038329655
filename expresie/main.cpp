// expresie: decides whether pairs of terms, possibly cyclic through definitions, unfold to the
// same tree.
//
// Files (current directory, names matched without regard to case):
//   expresie.in    definition lines "NAME = term", the line EOD, query lines "term ? term", EOE
//   expresie.out   created (or emptied) once expresie.in is open: "1" or "0" per query, CR LF
//
// Messages on standard output, each after every answer given before it has reached expresie.out
// and followed by a wait for one line of standard input, ended by a CR or an LF (none at its
// end), then exit status 0:
//   Eroare sintactica      a token out of place
//   Stack overflow         a query that compares more than 200 pairs of lists
//   Prea multe simboluri   a 131st distinct name or number
//   Prea multe celule      a 201st list cell over the whole run
//   Definitie circulara    a query meets names bound to one another in a ring through no list
//
// Exit statuses: 0 after a normal run and after the messages above; the run-time error line and
// its number when expresie.in is missing (2) or a file operation fails.
//
// Sources: lexer.* (tokens, symbol table), terms.* (cell store, parser, the stops above),
// equal.* (the pairs of one query, resolving names, equality).
#include "equal.h"
#include "lexer.h"
#include "startup.h"
#include "terms.h"
#include "textin.h"
#include "textout.h"

namespace {

// Each answer is written once its whole line and the first token of the next have been read.
void answerQueries(kit::TextOut& out) {
    using expresie::Token;
    do {
        expresie::emptyAssumptions();
        int16_t left = expresie::parseTerm();
        expresie::expect(Token::Question);
        expresie::nextToken();
        int16_t right = expresie::parseTerm();
        expresie::expect(Token::EndOfLine);
        expresie::nextToken();
        out.writeLine(expresie::equal(left, right) ? "1" : "0");
    } while (expresie::tokenKind() != Token::EndOfQueries);
}

}  // namespace

int main() {
    kit::prepareStandardStreams();
    kit::TextIn in;
    in.open("expresie.in");
    kit::TextOut out;
    out.create("expresie.out");

    expresie::startLexer(in);
    expresie::startCells();
    expresie::nextToken();
    expresie::parseDefinitions();
    answerQueries(out);

    out.close();
    return 0;
}
