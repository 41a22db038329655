// Removing a directory and everything beneath it, whatever a program left there: chains far
// deeper than any path or open-file limit, directories and files it closed to itself (modes 0),
// symbolic links (removed, never followed), millions of entries. Every step is taken relative to
// an open directory, by one name, so no path grows with the depth; at most a few dozen
// directories are open at once, deeper ones are left by ".." and read again from their start.
//
// Nothing may change the tree meanwhile: every process that could reach it has ended.
#pragma once

namespace runner {

// Removes the tree at the path (relative to the current directory); 0 or the errno of the step
// the system refused.
int removeTree(const char* path);

}  // namespace runner
