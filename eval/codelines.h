// Answers of one result code a line, as the game and the expression tasks write them.
//
// A line is what the text reader takes as one: its characters up to a CR, the LF directly after
// the CR belonging to the line end; a bare LF is a character of the line; text after the last
// line end is a last line; a character 26 ends the text. A line holds a code when, with the
// characters of codes 0..32 at its two ends set aside, it is exactly one of the task's codes;
// anything else (an empty line, "01", "1 2", a line of more than 255 characters) holds none.
#pragma once

#include <string>
#include <string_view>

#include "scoring.h"
#include "textin.h"

namespace codelines {

// The longest line that is looked at whole; a longer one holds no code.
inline constexpr size_t LineLimit = 255;
// The characters of a line that a difference shows.
inline constexpr size_t ShownLimit = 32;

// The code that the line holds, or 0 when it holds none.
char codeOf(const kit::LineRead& line, std::string_view codes);

// How a difference shows a line: its first 32 characters, a control character as "^" and a
// letter, "..." when more follow, "(linie goala)" for an empty line.
std::string shownLine(const kit::LineRead& line);
// How it shows the place where a file has no more lines.
inline constexpr std::string_view ShownEnd = "(sfarsitul fisierului)";

// The codes of the reference, one per line, in order. A line that holds no code is the jury's
// fault: the run stops with run-time error 106.
std::string readReference(kit::TextIn& reference, std::string_view codes);

// The answer's lines against the expected codes: correct when it has one line per code, each
// holding that code. Otherwise the difference is the first line that is missing, holds no code
// or another code, or comes after the last expected one. Nothing after that line is read.
scoring::Marking markAnswer(kit::TextIn& answer, const std::string& expected, std::string_view codes);

}  // namespace codelines
