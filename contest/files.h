// The file operations of grading, each checked: a failure is the kit's own and stops grading with
// one line naming the path and the cause, exit status the run-time error number (fileFailed). A
// file begun here that cannot be finished is removed first, so that no part of it is left.
#pragma once

#include "stop.h"

#include <string>
#include <vector>

namespace contest {

// The stop for a failed operation on the path (kit::fileError), the path shown escaped.
[[noreturn]] void fileFailed(const std::string& path, int err, kit::Operation op);

// The whole file; "" when it does not exist.
std::string readWhole(const std::string& path);
// The lines of a file of the kit's own that begins with the header line given, every line ended
// by LF, the header left out; false when the file is missing, begins otherwise or ends in the
// middle of a line (a write cut short).
bool linesAfterHeader(const std::string& path, const std::string& header, std::vector<std::string>& lines);
// Creates or empties the file and writes the bytes.
void writeWhole(const std::string& path, const std::string& bytes);
void copyFile(const std::string& from, const std::string& to);
// A hard link when the two lie on one file system, else a copy.
void linkOrCopy(const std::string& from, const std::string& to);
void makeSymbolicLink(const std::string& target, const std::string& link);
// Mode 0755: anyone may read and run the file.
void makeRunnable(const std::string& path);
// Makes the folder; one that exists already is fine.
void makeDirectory(const std::string& path);
// Removes the entry and everything below it; a missing one is fine. A scratch folder removed so
// is no longer one.
void removeAll(const std::string& path);
// A scratch folder of this process's: removed by removeScratchFolders (a fatal stop's) unless it
// was removed before.
void markScratch(const std::string& path);
void removeScratchFolders();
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
// The path as the file system resolves it, links and "..": the part that does not exist yet
// kept as written.
std::string resolved(const std::string& path);

}  // namespace contest
