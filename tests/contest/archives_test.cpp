// Package archives and a build's tar archive unpacked by the kit's rules: a table of archives made
// here with libarchive's writer, each refused for the entry it names or taken whole, and the
// contest folder's archives found, unpacked and refused where two packages share a name.
#include "archives.h"

#include "problem.h"
#include "support.h"
#include "testdata.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace fs = std::filesystem;
using testsupport::readWhole;
using testsupport::ScratchDirectory;
using testsupport::writeFile;

namespace {

struct Entry {
    std::string path;
    mode_t type = AE_IFREG;
    std::string contents;   // a file's bytes, or a link's target
    bool hardLink = false;  // a file entry that names the earlier entry contents
    mode_t permissions = 0644;
};

void writeArchive(const fs::path& file, contest::ArchiveFormat format, const std::vector<Entry>& entries) {
    archive* writer = archive_write_new();
    ASSERT_NE(writer, nullptr);
    if (format == contest::ArchiveFormat::Zip) archive_write_set_format_zip(writer);
    else archive_write_set_format_pax_restricted(writer);
    ASSERT_EQ(archive_write_open_filename(writer, file.c_str()), ARCHIVE_OK) << archive_error_string(writer);
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.c_str());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, e.permissions);
        if (e.hardLink) {
            archive_entry_set_hardlink(entry, e.contents.c_str());
            archive_entry_set_size(entry, 0);
        } else if (e.type == AE_IFLNK) {
            archive_entry_set_symlink(entry, e.contents.c_str());
        } else if (e.type == AE_IFREG) {
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.contents.size()));
        } else if (e.type == AE_IFCHR) {
            archive_entry_set_rdev(entry, makedev(1, 3));
        }
        ASSERT_EQ(archive_write_header(writer, entry), ARCHIVE_OK) << e.path << ": " << archive_error_string(writer);
        if (e.type == AE_IFREG && !e.hardLink && !e.contents.empty()) {
            ASSERT_EQ(archive_write_data(writer, e.contents.data(), e.contents.size()),
                      static_cast<la_ssize_t>(e.contents.size()));
        }
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
}

const std::string ProblemYaml = "problem_format_version: 2025-09\nname: Suma\n";

struct Refused {
    const char* name;
    contest::ArchiveFormat format;
    std::vector<Entry> entries;
    const char* said;  // a piece of the refusal
    contest::ArchiveBounds bounds;
};

contest::ArchiveBounds smallBounds(uint64_t bytes, uint64_t entries) {
    contest::ArchiveBounds bounds;
    bounds.bytes = bytes;
    bounds.entries = entries;
    return bounds;
}

// Twenty folders of 200 bytes: each name one the format takes, the whole more than the system's
// longest path.
std::string longPath() {
    std::string path;
    for (int i = 0; i < 20; ++i) path += std::string(200, static_cast<char>('a' + i)) + "/";
    return path + "x";
}

const std::vector<Refused>& refusedRows() {
    using contest::ArchiveFormat;
    static const std::vector<Refused> rows = {
        {"AbsolutePath", ArchiveFormat::Tar, {{"/etc/cron.d/x", AE_IFREG, "x"}}, "/etc/cron.d/x: intrarea iese din dosar", {}},
        {"ParentPart", ArchiveFormat::Zip, {{"../x", AE_IFREG, "x"}}, "../x: intrarea iese din dosar", {}},
        {"ParentDeeper", ArchiveFormat::Tar, {{"data/../../x", AE_IFREG, "x"}}, "data/../../x: intrarea iese", {}},
        {"SymbolicLinkInside", ArchiveFormat::Zip, {{"a", AE_IFREG, "x"}, {"b", AE_IFLNK, "a"}},
         "b: legatura simbolica", {}},
        {"SymbolicLinkOutside", ArchiveFormat::Tar, {{"data", AE_IFLNK, "/etc"}}, "data: legatura simbolica", {}},
        {"HardLink", ArchiveFormat::Tar, {{"a", AE_IFREG, "x"}, {"b", AE_IFREG, "a", true}}, "b: legatura fizica", {}},
        {"HardLinkOutside", ArchiveFormat::Tar, {{"b", AE_IFREG, "/etc/passwd", true}}, "b: legatura fizica", {}},
        {"Fifo", ArchiveFormat::Tar, {{"pipe", AE_IFIFO, ""}}, "pipe: nici fisier, nici dosar", {}},
        {"Device", ArchiveFormat::Tar, {{"null", AE_IFCHR, ""}}, "null: nici fisier, nici dosar", {}},
        {"TooLarge", ArchiveFormat::Zip, {{"a", AE_IFREG, std::string(600, 'a')}, {"b", AE_IFREG, std::string(600, 'b')}},
         "b: continutul depaseste", smallBounds(1000, 10)},
        {"TooManyEntries", ArchiveFormat::Zip, {{"a", AE_IFREG, ""}, {"b", AE_IFREG, ""}, {"c", AE_IFREG, ""}},
         "mai mult de 2 intrari", smallBounds(1000, 2)},
        {"Twice", ArchiveFormat::Tar, {{"a", AE_IFREG, "1"}, {"./a", AE_IFREG, "2"}}, "./a: intrarea apare de doua ori", {}},
        {"FileUnderFile", ArchiveFormat::Tar, {{"a", AE_IFREG, "1"}, {"a/b", AE_IFREG, "2"}}, "a/b: sub un fisier", {}},
        {"LongPart", ArchiveFormat::Tar, {{"a/" + std::string(300, 'x'), AE_IFREG, "1"}}, "un nume mai lung de 255", {}},
        {"LongPath", ArchiveFormat::Zip, {{longPath(), AE_IFREG, "1"}}, "...: cale mai lunga de 3072", {}},
        {"FolderOverFile", ArchiveFormat::Tar, {{"a", AE_IFREG, "1"}, {"a", AE_IFDIR, ""}}, "a/: intrarea apare de doua ori", {}},
    };
    return rows;
}

class RefusedArchive : public testing::TestWithParam<Refused> {};

TEST_P(RefusedArchive, NamesTheEntryAndLeavesNothing) {
    const Refused& row = GetParam();
    ScratchDirectory scratch("kit-archive");
    fs::path file = scratch.path() / "p.archive";
    writeArchive(file, row.format, row.entries);
    fs::path into = scratch.path() / "unpacked";
    std::string refused = contest::unpackArchive(file, into, row.format, row.bounds);
    EXPECT_NE(refused.find(row.said), std::string::npos) << refused;
    EXPECT_FALSE(fs::exists(into));
    EXPECT_FALSE(fs::exists(scratch.path() / "x"));
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedArchive, testing::ValuesIn(refusedRows()),
                         [](const testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

TEST(Archive, GarbageIsRefusedWithLibarchivesReason) {
    ScratchDirectory scratch("kit-archive");
    writeFile(scratch.path() / "p.zip", "not an archive at all\n");
    std::string refused = contest::unpackArchive(scratch.path() / "p.zip", scratch.path() / "u", contest::ArchiveFormat::Zip, {});
    EXPECT_FALSE(refused.empty());
    EXPECT_FALSE(fs::exists(scratch.path() / "u"));
}

TEST(Archive, GoodOneIsTakenWithIgnoredNamesLeftOutAndRunnableBitsKept) {
    ScratchDirectory scratch("kit-archive");
    fs::path file = scratch.path() / "p.zip";
    writeArchive(file, contest::ArchiveFormat::Zip,
                 {{"problem.yaml", AE_IFREG, ProblemYaml},
                  {"data/secret/A.in", AE_IFREG, "1 2\n"},
                  {"data/secret/a.in", AE_IFREG, "3 4\n"},
                  {".git/config", AE_IFREG, "x"},
                  {"data/secret/-x.in", AE_IFREG, "x"},
                  {"data/bad name/1.in", AE_IFREG, "x"},
                  {"output_validator/run", AE_IFREG, "#!/bin/sh\nexit 42\n", false, 0755},
                  {"empty", AE_IFDIR, ""}});
    fs::path into = scratch.path() / "u";
    ASSERT_EQ(contest::unpackArchive(file, into, contest::ArchiveFormat::Zip, {}), "");
    EXPECT_EQ(readWhole(into / "problem.yaml"), ProblemYaml);
    EXPECT_EQ(readWhole(into / "data/secret/A.in"), "1 2\n");
    EXPECT_EQ(readWhole(into / "data/secret/a.in"), "3 4\n");
    EXPECT_TRUE(fs::is_directory(into / "empty"));
    EXPECT_FALSE(fs::exists(into / ".git"));
    EXPECT_FALSE(fs::exists(into / "data/secret/-x.in"));
    EXPECT_FALSE(fs::exists(into / "data/bad name"));
    struct stat st {};
    ASSERT_EQ(::stat((into / "output_validator/run").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat((into / "problem.yaml").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(Archive, AnyNamesTakesWhatABuildNamed) {
    ScratchDirectory scratch("kit-archive");
    fs::path file = scratch.path() / "b.tar";
    writeArchive(file, contest::ArchiveFormat::Tar, {{"./", AE_IFDIR, ""}, {"./.cache", AE_IFREG, "c"}, {"./a b+c", AE_IFREG, "d"}});
    fs::path into = scratch.path() / "u";
    ASSERT_EQ(contest::unpackArchive(file, into, contest::ArchiveFormat::Tar, {}, contest::ArchiveNames::Any), "");
    EXPECT_EQ(readWhole(into / ".cache"), "c");
    EXPECT_EQ(readWhole(into / "a b+c"), "d");
}

// The contest folder's archives: each task's package root, or the refusal naming the archive.
class ContestArchives : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(contest_);
        fs::create_directories(results_);
    }
    std::string unpack() { return contest::unpackPackageArchives(contest_, results_, unpacked_, {}); }
    ScratchDirectory scratch_{"kit-archives"};
    fs::path contest_ = scratch_.path() / "contest";
    fs::path results_ = scratch_.path() / "results";
    std::vector<std::pair<std::string, std::string>> unpacked_;
};

TEST_F(ContestArchives, TopOrOneFolderLayoutsGiveTheirRoots) {
    writeArchive(contest_ / "suma.zip", contest::ArchiveFormat::Zip, {{"problem.yaml", AE_IFREG, ProblemYaml}});
    writeArchive(contest_ / "alta.kpp", contest::ArchiveFormat::Zip,
                 {{"alta/problem.yaml", AE_IFREG, ProblemYaml}, {".DS_Store", AE_IFREG, "x"}});
    fs::create_directories(contest_ / "job");
    ASSERT_EQ(unpack(), "");
    ASSERT_EQ(unpacked_.size(), 2u);
    EXPECT_EQ(unpacked_[0].first, "alta");
    EXPECT_EQ(unpacked_[0].second, (results_ / "packages/alta/alta").string());
    EXPECT_EQ(unpacked_[1].first, "suma");
    EXPECT_EQ(unpacked_[1].second, (results_ / "packages/suma").string());
    EXPECT_EQ(readWhole(fs::path(unpacked_[1].second) / "problem.yaml"), ProblemYaml);
}

// The example contest's package zipped as the format gives it (its folder at the archive's top),
// then read from where it was unpacked: the same cases, their .files folder and their groups.
TEST_F(ContestArchives, TheExamplePackageIsReadFromItsArchive) {
    fs::path source = fs::path(KIT_SOURCE_DIR) / "examples/contest/adunare";
    std::vector<Entry> entries;
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
        std::string path = "adunare/" + fs::relative(entry.path(), source).string();
        if (entry.is_directory()) entries.push_back({path, AE_IFDIR, ""});
        else entries.push_back({path, AE_IFREG, readWhole(entry.path())});
    }
    writeArchive(contest_ / "adunare.kpp", contest::ArchiveFormat::Zip, entries);
    ASSERT_EQ(unpack(), "");
    ASSERT_EQ(unpacked_.size(), 1u);
    kitpackage::KitLimits limits;
    kitpackage::ProblemConfig config = kitpackage::readPackageConfig(unpacked_[0].second, "adunare", limits);
    kitpackage::TestData data = kitpackage::readTestData(unpacked_[0].second, "adunare", config);
    kitpackage::TestData original = kitpackage::readTestData(source, "adunare", config);
    EXPECT_EQ(config.type, kitpackage::ProblemType::Scoring);
    ASSERT_EQ(data.cases.size(), original.cases.size());
    ASSERT_EQ(data.cases.size(), 10u);
    for (size_t i = 0; i < data.cases.size(); ++i) {
        EXPECT_EQ(data.cases[i].name, original.cases[i].name);
        EXPECT_EQ(data.cases[i].outputValidatorArgs, original.cases[i].outputValidatorArgs);
        EXPECT_EQ(readWhole(data.cases[i].input), readWhole(original.cases[i].input));
        EXPECT_EQ(data.cases[i].files.has_value(), original.cases[i].files.has_value());
    }
    ASSERT_NE(data.group("secret/3-mare"), nullptr);
    EXPECT_EQ(data.group("secret/3-mare")->requirePass, std::vector<std::string>{"secret/1-mic"});
}

TEST_F(ContestArchives, RefusalsNameTheArchive) {
    struct Row {
        const char* name;
        std::vector<std::pair<std::string, std::vector<Entry>>> archives;
        bool folderToo;
        std::string said;
    };
    const std::vector<Row> rows = {
        {"FolderAndArchive", {{"suma.zip", {{"problem.yaml", AE_IFREG, ProblemYaml}}}}, true,
         "suma.zip: dosarul suma are acelasi nume"},
        {"TwoArchives", {{"suma.kpp", {{"problem.yaml", AE_IFREG, ProblemYaml}}}, {"suma.zip", {{"problem.yaml", AE_IFREG, ProblemYaml}}}},
         false, "suma.zip: suma.kpp are acelasi nume"},
        {"NoProblemYaml", {{"suma.zip", {{"a/problem.yaml", AE_IFREG, ProblemYaml}, {"b/x", AE_IFREG, ""}}}}, false,
         "suma.zip: arhiva nu tine problem.yaml"},
        {"NotARegularFile", {}, false, "suma.zip: nu este un fisier obisnuit"},
        {"EntryEscapes", {{"suma.zip", {{"problem.yaml", AE_IFREG, ProblemYaml}, {"../../x", AE_IFREG, ""}}}}, false,
         "suma.zip: ../../x: intrarea iese din dosar"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(contest_);
        fs::create_directories(contest_);
        unpacked_.clear();
        for (const auto& [name, entries] : row.archives) writeArchive(contest_ / name, contest::ArchiveFormat::Zip, entries);
        if (row.folderToo) fs::create_directories(contest_ / "suma");
        if (row.archives.empty()) {
            ASSERT_EQ(::mkfifo((contest_ / "suma.zip").c_str(), 0644), 0);
        }
        std::string refused = unpack();
        EXPECT_NE(refused.find((contest_ / "").string()), std::string::npos) << refused;
        EXPECT_NE(refused.find(row.said), std::string::npos) << refused;
        EXPECT_TRUE(unpacked_.empty());
    }
    EXPECT_FALSE(fs::exists(scratch_.path() / "x"));
}

}  // namespace
