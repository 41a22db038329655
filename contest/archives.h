// Archives the kit unpacks: a problem package handed in as "<task>.zip" or "<task>.kpp" (a ZIP
// archive) in the contest folder, and the folder a validator's build brings back from the box (a
// tar archive). Both are read by libarchive and written out under RESULTS by these rules, each
// broken one refusing the archive in one line naming it and the entry:
//   - an entry's path is relative and stays inside: no leading "/", no ".." among its parts;
//   - only files and folders: a symbolic link, a hard link (an entry that names another), a
//     device, a fifo or a socket is refused, wherever it points;
//   - at most ArchiveBounds::bytes of file contents in all (the bytes actually read, whatever the
//     entry's header claims) and at most ArchiveBounds::entries entries;
//   - no entry twice, no file where a folder is and no folder where a file is;
//   - no name of a part longer than 255 bytes, no path longer than 3072.
// An entry whose path holds a part the package format ignores (starting with a dot or a dash, or
// with a byte outside letters, digits, "_", "." and "-") is left out, with all below it, as the
// format leaves such names out of a package. Files are written with mode 0644, or 0755 when the
// entry's mode lets anyone run it; folders 0755.
//
// Package archives, grade-contest's settings (from its environment, with their defaults):
//   KIT_ARCHIVE_MIB       512      the contents of one archive, in all
//   KIT_ARCHIVE_ENTRIES   100000   the entries of one archive
// A package archive holds the package's files at its top (problem.yaml there), or one folder
// holding them (the format's "<task>/problem.yaml"); any other layout is refused.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace contest {

struct ArchiveBounds {
    uint64_t bytes = 512ULL << 20;
    uint64_t entries = 100000;
};

// The bounds from KIT_ARCHIVE_MIB and KIT_ARCHIVE_ENTRIES; a value that is not a whole number in
// range is refused (exit status 64).
ArchiveBounds archiveBoundsFromEnvironment();

enum class ArchiveFormat { Zip, Tar };
// Package: the names the format ignores are left out; Any: every name is taken (a build's output,
// whose files the build named).
enum class ArchiveNames { Package, Any };

// Unpacks the archive into the folder, which is made (its parent must exist) and must not exist
// yet. "" when every entry was taken, else why not, "<entry>: <why>" or "<why>"; the folder is
// then removed. The caller names the archive before the reason.
std::string unpackArchive(const std::string& archive, const std::string& folder, ArchiveFormat format,
                          const ArchiveBounds& bounds, ArchiveNames names = ArchiveNames::Package);

// Every "<task>.zip" and "<task>.kpp" in the contest folder unpacked into
// "<resultsFolder>/packages/<task>/" (made afresh), and its package root (that folder, or the one
// folder it holds) added to unpacked beside the task's name, in the order of the names. "" when
// every archive was unpacked; else the refusal line, "<archive>: <entry>: <why>" or
// "<archive>: <why>", and nothing is added. A task with two archives, or an archive and a folder
// of the same name, is refused. unpacked is what readContest takes as its UnpackedPackages
// (layout.h).
std::string unpackPackageArchives(const std::string& contestFolder, const std::string& resultsFolder,
                                  std::vector<std::pair<std::string, std::string>>& unpacked,
                                  const ArchiveBounds& bounds);

// Whether the file's name makes it a package archive, and the task it names ("" when not).
std::string archiveTask(const std::string& fileName);

}  // namespace contest
