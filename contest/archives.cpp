#include "archives.h"

#include "files.h"
#include "numbers.h"
#include "stop.h"
#include "testdata.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace contest {

namespace {

constexpr size_t ReadBlock = 64 * 1024;
// The longest name of one part, and of a whole path below the folder: longer ones the system
// would refuse to make, which would be the archive's fault and not the kit's.
constexpr size_t LongestPart = 255;
constexpr size_t LongestPath = 3072;

uint64_t settingOf(const char* name, uint64_t fallback, int32_t high) {
    const char* text = std::getenv(name);
    if (text == nullptr) return fallback;
    std::optional<int32_t> value = kit::parseInteger(text);
    if (!value || *value < 1 || *value > high) {
        kit::refuseUsage(std::string("Valoare nepermisa pentru ") + name + ": \"" + text + "\"");
    }
    return static_cast<uint64_t>(*value);
}

// The parts of an entry's path, "." parts dropped; false when the path leaves the folder.
bool partsOf(const std::string& path, std::vector<std::string>& parts) {
    if (path.empty() || path[0] == '/') return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        if (part == "..") return false;
        if (!part.empty() && part != ".") parts.push_back(part);
        start = end + 1;
    }
    return true;
}

class Unpacking {
public:
    Unpacking(std::string folder, const ArchiveBounds& bounds, ArchiveNames names)
        : folder_(std::move(folder)), bounds_(bounds), names_(names) {}

    // "" or why the entry is refused.
    std::string take(archive* reader, archive_entry* entry) {
        const char* name = archive_entry_pathname(entry);
        std::string path = name == nullptr ? std::string() : name;
        if (++entries_ > bounds_.entries) {
            return "mai mult de " + kit::formatInteger(static_cast<long long>(bounds_.entries)) + " intrari";
        }
        std::vector<std::string> parts;
        if (!partsOf(path, parts)) return path + ": intrarea iese din dosar (cale absoluta sau ..)";
        if (path.size() > LongestPath) return path.substr(0, 64) + "...: cale mai lunga de " + kit::formatInteger(LongestPath);
        for (const auto& part : parts) {
            if (part.size() > LongestPart) return path + ": un nume mai lung de " + kit::formatInteger(LongestPart);
        }
        if (archive_entry_hardlink(entry) != nullptr) return path + ": legatura fizica (nu se accepta legaturi)";
        mode_t type = archive_entry_filetype(entry);
        if (type == AE_IFLNK || archive_entry_symlink(entry) != nullptr) {
            return path + ": legatura simbolica (nu se accepta legaturi)";
        }
        if (type != AE_IFREG && type != AE_IFDIR) return path + ": nici fisier, nici dosar (dispozitiv, fifo sau soclu)";
        if (parts.empty()) return type == AE_IFDIR ? std::string() : path + ": fisier fara nume";
        if (names_ == ArchiveNames::Package && !std::all_of(parts.begin(), parts.end(), kitpackage::isPackageName)) {
            return {};  // left out, as the format leaves it out
        }
        std::string joined;
        for (const auto& part : parts) joined += (joined.empty() ? "" : "/") + part;
        if (!seen_.insert(joined).second) return path + ": intrarea apare de doua ori";
        std::string made = makeParents(parts);
        if (!made.empty()) return path + ": " + made;
        std::string target = folder_ + "/" + joined;
        if (type == AE_IFDIR) return makeFolder(target) ? std::string() : path + ": un fisier cu acelasi nume";
        bool runnable = (archive_entry_perm(entry) & 0111) != 0;
        return writeFile(reader, target, runnable, path);
    }

private:
    // The folders above the entry, made where missing; "" or why not.
    std::string makeParents(const std::vector<std::string>& parts) {
        std::string path = folder_;
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            path += "/" + parts[i];
            if (!makeFolder(path)) return "sub un fisier cu numele " + parts[i];
        }
        return {};
    }

    // False when a file of that name is there already.
    static bool makeFolder(const std::string& path) {
        if (::mkdir(path.c_str(), 0755) == 0) return true;
        int err = errno;
        struct stat st {};
        if (err == EEXIST && ::lstat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
        fileFailed(path, err, kit::Operation::ChangeEntry);
    }

    std::string writeFile(archive* reader, const std::string& target, bool runnable, const std::string& path) {
        int to = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, runnable ? 0755 : 0644);
        if (to < 0 && errno == EEXIST) return path + ": un dosar cu acelasi nume";
        if (to < 0) fileFailed(target, errno, kit::Operation::Open);
        std::string refused;
        std::vector<char> block(ReadBlock);
        for (;;) {
            la_ssize_t got = archive_read_data(reader, block.data(), block.size());
            if (got == 0) break;
            if (got < 0) {
                refused = path + ": " + archive_error_string(reader);
                break;
            }
            bytes_ += static_cast<uint64_t>(got);
            if (bytes_ > bounds_.bytes) {
                refused = path + ": continutul depaseste " + kit::formatInteger(static_cast<long long>(bounds_.bytes >> 20)) +
                          " MiB in total";
                break;
            }
            for (la_ssize_t done = 0; done < got;) {
                ssize_t written = ::write(to, block.data() + done, static_cast<size_t>(got - done));
                if (written < 0 && errno == EINTR) continue;
                if (written < 0) {
                    int err = errno;
                    ::close(to);
                    fileFailed(target, err, kit::Operation::Write);
                }
                done += written;
            }
        }
        if (::close(to) != 0) fileFailed(target, errno, kit::Operation::Close);
        return refused;
    }

    std::string folder_;
    ArchiveBounds bounds_;
    ArchiveNames names_;
    uint64_t entries_ = 0;
    uint64_t bytes_ = 0;
    std::set<std::string> seen_;
};

archive* openReader(const std::string& path, ArchiveFormat format, std::string& refused) {
    archive* reader = archive_read_new();
    if (reader == nullptr) kit::kitFailure("libarchive nu a putut incepe citirea unei arhive");
    if (format == ArchiveFormat::Zip) archive_read_support_format_zip(reader);
    else archive_read_support_format_tar(reader);
    if (archive_read_open_filename(reader, path.c_str(), ReadBlock) != ARCHIVE_OK) {
        refused = archive_error_string(reader) == nullptr ? "arhiva nu poate fi citita" : archive_error_string(reader);
    }
    return reader;
}

// The package root in an unpacked archive: the folder itself when problem.yaml is at its top,
// else the one folder it holds; "" when neither.
std::filesystem::path packageRootIn(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    if (fs::is_regular_file(fs::symlink_status(folder / "problem.yaml"))) return folder;
    std::vector<fs::path> inside;
    for (const auto& entry : fs::directory_iterator(folder)) inside.push_back(entry.path());
    if (inside.size() == 1 && fs::is_directory(fs::symlink_status(inside[0])) &&
        fs::is_regular_file(fs::symlink_status(inside[0] / "problem.yaml"))) {
        return inside[0];
    }
    return {};
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) fileFailed(folder, errno, kit::Operation::Open);
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    int err = errno;
    ::closedir(dir);
    if (err != 0) fileFailed(folder, err, kit::Operation::Read);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

ArchiveBounds archiveBoundsFromEnvironment() {
    ArchiveBounds bounds;
    bounds.bytes = settingOf("KIT_ARCHIVE_MIB", bounds.bytes >> 20, 1 << 20) << 20;
    bounds.entries = settingOf("KIT_ARCHIVE_ENTRIES", bounds.entries, 1 << 30);
    return bounds;
}

std::string unpackArchive(const std::string& archivePath, const std::string& folder, ArchiveFormat format,
                          const ArchiveBounds& bounds, ArchiveNames names) {
    if (::mkdir(folder.c_str(), 0755) != 0) fileFailed(folder, errno, kit::Operation::ChangeEntry);
    std::string refused;
    archive* reader = openReader(archivePath, format, refused);
    Unpacking unpacking(folder, bounds, names);
    while (refused.empty()) {
        archive_entry* entry = nullptr;
        int status = archive_read_next_header(reader, &entry);
        if (status == ARCHIVE_EOF) break;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
            refused = archive_error_string(reader) == nullptr ? "arhiva nu poate fi citita" : archive_error_string(reader);
            break;
        }
        refused = unpacking.take(reader, entry);
    }
    archive_read_free(reader);
    if (!refused.empty()) removeAll(folder);
    return refused;
}

std::string archiveTask(const std::string& fileName) {
    for (const char* ending : {".zip", ".kpp"}) {
        std::string end = ending;
        if (fileName.size() > end.size() && fileName.compare(fileName.size() - end.size(), end.size(), end) == 0) {
            return fileName.substr(0, fileName.size() - end.size());
        }
    }
    return {};
}

std::string unpackPackageArchives(const std::string& contestFolder, const std::string& resultsFolder,
                                  std::vector<std::pair<std::string, std::string>>& unpacked,
                                  const ArchiveBounds& bounds) {
    std::vector<std::string> names = namesIn(contestFolder);
    std::map<std::string, std::string> archives;  // task -> archive's name
    for (const auto& name : names) {
        std::string task = archiveTask(name);
        if (task.empty() || isDirectory(contestFolder + "/" + name)) continue;
        std::string shown = contestFolder + "/" + name;
        struct stat st {};
        if (::stat(shown.c_str(), &st) != 0) fileFailed(shown, errno, kit::Operation::Open);
        if (!S_ISREG(st.st_mode)) return shown + ": nu este un fisier obisnuit";
        auto [at, fresh] = archives.emplace(task, name);
        if (!fresh) return shown + ": " + at->second + " are acelasi nume de problema; pastrati una singura";
        if (isDirectory(contestFolder + "/" + task)) {
            return shown + ": dosarul " + task + " are acelasi nume de problema; pastrati unul singur";
        }
    }
    if (archives.empty()) return {};
    std::string into = resultsFolder + "/packages";
    removeAll(into);
    makeDirectory(into);
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& [task, name] : archives) {
        std::string shown = contestFolder + "/" + name;
        std::string folder = into + "/" + task;
        std::string refused = unpackArchive(shown, folder, ArchiveFormat::Zip, bounds);
        if (!refused.empty()) return shown + ": " + refused;
        std::filesystem::path root = packageRootIn(folder);
        if (root.empty()) return shown + ": arhiva nu tine problem.yaml la varf sau intr-un singur dosar";
        found.emplace_back(task, root.string());
    }
    unpacked.insert(unpacked.end(), found.begin(), found.end());
    return {};
}

}  // namespace contest
