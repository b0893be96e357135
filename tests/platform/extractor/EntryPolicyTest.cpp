/*
 * Checks EntryPolicy without running an extraction: first the static path cleaning, then the
 * verdicts admit() gives for libarchive entries built by hand.
 */
#include <gtest/gtest.h>

#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/extractor/EntryPolicy.h"
#include "tests/support/TempDir.h"

using platform::extractor::EntryPolicy;

TEST(EntryPolicy, CleanRelativePath) {
    struct Case {
        const char* name;
        std::optional<std::string> clean;
    };
    // Empty and "." components are dropped, so "./a//b/" becomes "a/b". A ".." is refused only as
    // a whole component: "a..b/c" stays as it is, while "a/../b" is refused although it would not
    // climb out. A name with nothing left, such as "./", gives nullopt.
    const Case cases[] = {
        {"a/b", "a/b"},       {"./a//b/", "a/b"}, {"a..b/c", "a..b/c"}, {"../a", std::nullopt},
        {"a/../b", std::nullopt}, {"/etc/passwd", std::nullopt}, {"", std::nullopt},
        {"./", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EntryPolicy::cleanRelativePath(c.name), c.clean);
    }
}

// Neither tar nor a zip read as a stream can carry a socket, so the check is shown here.
TEST(EntryPolicy, SpecialFilesAreRefused) {
    testsupport::TempDir tmp("policy");
    int fd = open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    EntryPolicy policy(tmp.path(), fd);
    for (mode_t type : {AE_IFSOCK, AE_IFCHR, AE_IFBLK, AE_IFIFO}) {
        SCOPED_TRACE(type);
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, "special");
        archive_entry_set_filetype(e, type);
        std::string reason;
        EXPECT_EQ(policy.admit(e, reason), EntryPolicy::Verdict::Refuse);
        EXPECT_NE(reason.find("special"), std::string::npos);
        archive_entry_free(e);
    }
    // "./" cleans to nothing, yet as a folder it is skipped rather than refused, so an archive
    // that lists its own root can still extract.
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, "./");
    archive_entry_set_filetype(e, AE_IFDIR);
    std::string reason;
    EXPECT_EQ(policy.admit(e, reason), EntryPolicy::Verdict::Skip);
    archive_entry_free(e);
    close(fd);
}
