#include "platform/mediaservices/JTRZipArchive.h"

#include "tests/support/TempDir.h"

#include <archive.h>
#include <archive_entry.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using platform::Error;
using platform::mediaservices::JTRZipArchive;
using Tree = std::map<std::string, std::string>; // relative path -> contents ("/" for a folder)

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

Tree treeOf(const fs::path& root) {
    Tree tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string name = fs::relative(entry.path(), root).string();
        if (entry.is_directory()) {
            tree[name] = "/";
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        tree[name] = s.str();
    }
    return tree;
}

TEST(JTRZipArchive, AFolderWrittenAndReadBackIsTheSame) {
    testsupport::TempDir tmp;
    fs::path folder = tmp.path() + "/Library_2026-12-29_files";
    std::string big(3 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char((i * 2654435761u) >> 13);
    writeFile(folder / "Library.db", big);
    writeFile(folder / "Manifest.plist", "<plist/>");
    writeFile(folder / "empty", "");
    writeFile(folder / "Artwork/Originals/ab/cd.jpg", "jpeg");
    fs::create_directories(folder / "Empty Folder");

    JTRZipArchive archive;
    archive.addFileAtPath(folder.string());
    Error error;
    ASSERT_TRUE(archive.writeToFileAtPath(tmp.path() + "/backup.zip", &error))
        << error.description();
    auto read = JTRZipArchive::initWithContentsOfFile(tmp.path() + "/backup.zip");
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->decompressToPath(tmp.path() + "/out", &error)) << error.description();
    // One folder at the top, named as the one added, holding the same tree.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path() + "/out"), fs::directory_iterator()),
              1);
    Tree back = treeOf(tmp.path() + "/out/Library_2026-12-29_files");
    EXPECT_EQ(back.size(), 8u);
    EXPECT_EQ(back, treeOf(folder));
}

TEST(JTRZipArchive, WhatCannotBeReadOrWrittenFailsAndLeavesNoArchive) {
    testsupport::TempDir tmp;
    writeFile(tmp.path() + "/text.zip", "not an archive");
    EXPECT_FALSE(JTRZipArchive::initWithContentsOfFile(tmp.path() + "/text.zip"));
    EXPECT_FALSE(JTRZipArchive::initWithContentsOfFile(tmp.path() + "/missing.zip"));

    JTRZipArchive missing;
    missing.addFileAtPath(tmp.path() + "/no such folder");
    Error error;
    EXPECT_FALSE(missing.writeToFileAtPath(tmp.path() + "/a.zip", &error));
    EXPECT_EQ(error.domain(), platform::mediaservices::kJTRZipArchiveErrorDomain);
    EXPECT_FALSE(fs::exists(tmp.path() + "/a.zip"));
    EXPECT_EQ(treeOf(tmp.path()).size(), 1u);

    JTRZipArchive nowhere;
    EXPECT_FALSE(nowhere.writeToFileAtPath(tmp.path() + "/no folder/a.zip", &error));
}

// An archive written entry by entry, as a hostile backup could be.
struct Entry {
    std::string name;
    mode_t type = AE_IFREG;
    std::string data;   // a file's contents
    std::string linkTo; // a symbolic link's target
};

Entry file(std::string name, std::string data) {
    return Entry{std::move(name), AE_IFREG, std::move(data), {}};
}
Entry symlink(std::string name, std::string target) {
    return Entry{std::move(name), AE_IFLNK, {}, std::move(target)};
}

void writeArchive(const std::string& path, const std::vector<Entry>& entries) {
    archive* out = archive_write_new();
    archive_write_set_format_zip(out);
    ASSERT_EQ(archive_write_open_filename(out, path.c_str()), ARCHIVE_OK);
    for (const Entry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, 0644);
        if (!e.linkTo.empty())
            archive_entry_set_symlink(entry, e.linkTo.c_str());
        archive_entry_set_size(entry, e.data.size());
        archive_write_header(out, entry);
        if (!e.data.empty())
            archive_write_data(out, e.data.data(), e.data.size());
        archive_entry_free(entry);
    }
    archive_write_close(out);
    archive_write_free(out);
}

TEST(JTRZipArchive, HostileArchivesWriteNothingOutsideTheDestination) {
    struct Case {
        const char* what;
        std::vector<Entry> entries;
    };
    const std::vector<Case> cases = {
        {"a climbing name", {file("ok", "1"), file("../x", "out")}},
        {"a deeper climb", {file("a/../../x", "out")}},
        {"an absolute name", {file("/ABSOLUTE/x", "out")}},
        {"a link, then a file through it", {symlink("link", ".."), file("link/x", "out")}},
        {"a link to an absolute folder", {symlink("link", "/ABSOLUTE"), file("link/x", "out")}},
        {"a duplicate name", {file("d", "first"), file("d", "second")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir tmp;
        fs::create_directories(tmp.path() + "/outside");
        std::vector<Entry> entries = c.entries;
        for (Entry& e : entries) {
            if (e.name.starts_with("/ABSOLUTE"))
                e.name = tmp.path() + "/outside" + e.name.substr(9);
            if (e.linkTo.starts_with("/ABSOLUTE"))
                e.linkTo = tmp.path() + "/outside";
        }
        writeArchive(tmp.path() + "/hostile.zip", entries);
        auto archive = JTRZipArchive::initWithContentsOfFile(tmp.path() + "/hostile.zip");
        ASSERT_TRUE(archive);
        Error error;
        fs::create_directories(tmp.path() + "/dest/deeper");
        EXPECT_FALSE(archive->decompressToPath(tmp.path() + "/dest/deeper", &error));
        EXPECT_EQ(error.code(), int64_t(platform::mediaservices::JTRZipArchiveError::EntryRefused))
            << error.description();
        Tree outside = treeOf(tmp.path());
        for (const auto& [name, contents] : outside)
            EXPECT_TRUE(name == "hostile.zip" || name == "outside" || name == "dest" ||
                        name.starts_with("dest/deeper"))
                << name;
        for (const auto& [name, contents] : treeOf(tmp.path() + "/dest/deeper"))
            EXPECT_NE(contents, "out") << name;
    }
}

} // namespace
