// The package format's default output validator: the team's output against the answer, token by
// token.
//
// Tokens are split on runs of space, form feed, line feed, carriage return, horizontal and
// vertical tab. Without arguments two tokens agree when they are equal up to the case of the
// ASCII letters, and the whitespace between them is not looked at.
//   case_sensitive              tokens must be equal byte for byte
//   space_change_sensitive      every run of whitespace (leading and trailing ones too) must be
//                               the answer's, byte for byte
//   float_absolute_tolerance e  an answer token that is a number (floats.h) takes a team token
//                               that is a number s with |s - a| <= e
//   float_relative_tolerance e  ... with |s - a| <= e |a|
//   float_tolerance e           both, e for each
// With both tolerances a number within either is taken. A tolerance given twice, or
// float_tolerance beside one of the other two, is an error of the arguments, as is a tolerance
// that is not a number of the grammar or is negative, or a word the validator does not know.
// With no tolerance, numbers are words. Numbers are read as long doubles (floats.h): "inf" and
// "nan" are words, compared as such; 1e400 is a finite number; -0 and 0 are the same number.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kitpackage {

struct ValidatorOptions {
    bool caseSensitive = false;
    bool spaceChangeSensitive = false;
    std::optional<long double> absoluteTolerance;
    std::optional<long double> relativeTolerance;
};

// The options of the validator's arguments; a std::invalid_argument naming the argument and
// what is wrong with it, in one line, when they cannot be taken.
ValidatorOptions readValidatorArguments(const std::vector<std::string>& arguments);

struct Judgement {
    bool accepted = false;
    std::string message;  // for the jury: where the output first differs and how; empty when accepted
};

Judgement judgeOutput(std::string_view answer, std::string_view output, const ValidatorOptions& options);

}  // namespace kitpackage
