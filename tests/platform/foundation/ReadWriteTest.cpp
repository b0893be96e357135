#include <gtest/gtest.h>

#include "platform/foundation/ReadWrite.h"

#include <string>
#include <thread>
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
