/*
 * Tests listening, connecting and probing on real socket files in a temporary directory, with
 * paths longer than an address can hold and with something already present at the path.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/tube/UnixSocket.h"
#include "tests/support/TempDir.h"

using platform::tube::UnixSocket;

namespace {

// A directory path well past the 107 bytes a socket address holds.
std::string longDirectory(const testsupport::TempDir& dir) {
    // Each piece adds 29 characters, so a shorter start ends between 180 and 208.
    std::string path = dir.path();
    while (path.size() < 180)
        path += "/a-rather-long-directory-name";
    return path;
}

} // namespace

TEST(UnixSocket, ListensAndConnectsAtLongPaths) {
    testsupport::TempDir dir;
    // The added directories do not exist yet, so listen has to create them.
    std::string path = longDirectory(dir) + "/com.velbin.test.service";
    auto listener = UnixSocket::listen(path, 16, 0666);
    ASSERT_TRUE(listener) << listener.error().description();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Under a common umask of 022 a plain creation with 0666 would leave 0644, so listen has to
    // make the mode exact.
    EXPECT_EQ(st.st_mode & 0777, 0666u);
    EXPECT_TRUE(UnixSocket::isLive(path));
    auto client = UnixSocket::connect(path);
    ASSERT_TRUE(client) << client.error().description();
}

TEST(UnixSocket, LeftoversAreReplacedButLiveServersAndOtherFilesAreNot) {
    testsupport::TempDir dir;
    std::string path = dir.file("service");
    {
        auto first = UnixSocket::listen(path);
        ASSERT_TRUE(first);
        // The first listener is still open in this scope, which makes the path live.
        auto second = UnixSocket::listen(path);
        ASSERT_FALSE(second);
        EXPECT_EQ(second.error().code(), EADDRINUSE);
    }
    // The first listener is closed: its socket file is a leftover.
    EXPECT_FALSE(UnixSocket::isLive(path));
    EXPECT_TRUE(UnixSocket::listen(path));

    std::string plain = dir.file("plain");
    int fd = ::open(plain.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // A regular file is not a leftover socket: it is refused and must still exist afterwards.
    auto refused = UnixSocket::listen(plain);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code(), EEXIST);
    EXPECT_EQ(::access(plain.c_str(), F_OK), 0);
}

TEST(UnixSocket, ConnectingToNobodyFailsWithTheCause) {
    testsupport::TempDir dir;
    auto missing = UnixSocket::connect(dir.file("none"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code(), ENOENT);
}
