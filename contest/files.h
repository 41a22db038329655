// The file operations of grading, each checked: a failure is the kit's own and stops grading
// with the run-time error line.
#pragma once

#include <string>

namespace contest {

// The whole file; "" when it does not exist.
std::string readWhole(const std::string& path);
// Creates or empties the file and writes the bytes.
void writeWhole(const std::string& path, const std::string& bytes);
void copyFile(const std::string& from, const std::string& to);
// A hard link when the two lie on one file system, else a copy.
void linkOrCopy(const std::string& from, const std::string& to);
void makeSymbolicLink(const std::string& target, const std::string& link);
// Makes the folder; one that exists already is fine.
void makeDirectory(const std::string& path);
// Removes the entry and everything below it; a missing one is fine.
void removeAll(const std::string& path);
// Removes every spelling of the name in its directory, whatever each one is.
void removeSpellings(const std::string& name);
// The size of the file; 0 when it does not exist.
long sizeOf(const std::string& path);
bool isEmptyDirectory(const std::string& path);
bool exists(const std::string& path);
bool isDirectory(const std::string& path);
// Puts the file in the place of another, at once.
void renameOver(const std::string& from, const std::string& to);
// A new folder below TMPDIR (or /tmp) whose name begins with the prefix.
std::string newTemporaryFolder(const std::string& prefix);
// The folder that holds the running program: the kit's programs stand beside it.
std::string programFolder();
// The absolute form of the path, from the current directory.
std::string absolute(const std::string& path);

}  // namespace contest
