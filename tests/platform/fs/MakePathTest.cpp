#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/MakePath.h"
#include "tests/support/TempDir.h"

namespace {

using platform::fs::mkpath_np;

mode_t modeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(MakePath, ResultsAndModes) {
    testsupport::TempDir dir("mkpath");
    umask(022);
    close(open(dir.file("file").c_str(), O_CREAT | O_WRONLY, 0644));
    mkdir(dir.file("kept").c_str(), 0700);
    struct Case {
        std::string path;
        int result;
    } cases[] = {
        {dir.file("a/b/c"), 0},       {dir.file("a/b/c/"), EEXIST}, {dir.file("kept"), EEXIST},
        {dir.file("file"), ENOTDIR},  {dir.file("file/x"), ENOTDIR}, {"", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(mkpath_np(c.path.c_str(), 0751), c.result);
    }
    EXPECT_EQ(modeOf(dir.file("a")), 0751u); // parents made now get the mode too
    EXPECT_EQ(modeOf(dir.file("a/b/c")), 0751u);
    EXPECT_EQ(modeOf(dir.file("kept")), 0700u); // an existing directory keeps its own
}

} // namespace
