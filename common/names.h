// File names matched without regard to ASCII case, as the contest platform matched them.
//
// A name is looked up in its own directory (the current one when it has no "/"). An entry whose
// name is the same is used; otherwise one that differs only in case (the first of several in
// byte order). Only regular files count when reading, appending or starting: a directory of the
// same name is "not found", as on the old platform. A new file gets the name as it is spelled.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kit {

bool sameNameIgnoringCase(const std::string& a, const std::string& b);

// The path of the existing regular file that the name means, if any.
std::optional<std::string> findFile(const std::string& name);

// The path to create the name at: the existing spelling when one exists, else the name itself.
std::string pathForCreate(const std::string& name);

// True when any entry (of whatever type, dangling links included) has the name in some spelling.
bool anyEntryNamed(const std::string& name);

// True when an entry that is no regular file but exists (a directory, say; not a dangling link)
// has the name in some spelling.
bool anyNonRegularEntryNamed(const std::string& name);

// Every spelling of the name that stands in its directory, regular file or not.
std::vector<std::string> allSpellings(const std::string& name);

}  // namespace kit
