#include <gtest/gtest.h>

#include "platform/foundation/ReadWrite.h"

#include <string>
#include <thread>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

// More than a pipe holds, so the writer sees short writes while the reader drains it.
TEST(ReadWrite, WholeBufferCrossesAPipeInPieces) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string sent(1 << 20, 'x');
    std::thread writer([&] {
        EXPECT_TRUE(writeAll(fds[1], sent));
        ::close(fds[1]);
    });
    std::string got(sent.size(), '\0');
    EXPECT_TRUE(readExactly(fds[0], got.data(), got.size()));
    writer.join();
    EXPECT_EQ(got, sent);
    char more;
    EXPECT_FALSE(readExactly(fds[0], &more, 1)); // the end came first
    ::close(fds[0]);
}

TEST(ReadWrite, ErrorsAreFalse) {
    char byte = 0;
    EXPECT_FALSE(writeAll(-1, std::string_view("x")));
    EXPECT_FALSE(readExactly(-1, &byte, 1));
    EXPECT_TRUE(readExactly(-1, &byte, 0));
}

// A process's /proc file opened while it ran fails to read once it has gone: no bytes, no
// exception, where a stream's buffer throws.
TEST(ReadWrite, AProcessFileReadAfterItsProcessWentIsNone) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    const std::string stat = "/proc/" + std::to_string(child) + "/stat";
    auto whileRunning = readWholeFile(stat);
    ASSERT_TRUE(whileRunning);
    EXPECT_NE(whileRunning->find(std::to_string(child) + " ("), std::string::npos);
    int fd = ::open(stat.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ::kill(child, SIGKILL);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_FALSE(readToEnd(fd));
    ::close(fd);
    EXPECT_FALSE(readWholeFile(stat));
    EXPECT_FALSE(readWholeFile("/nonexistent/file"));
}
