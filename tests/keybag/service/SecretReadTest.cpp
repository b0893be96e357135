// A caller's secret handle cannot hold the keybag service: only pipes, sockets and regular
// files are read, and only for a bounded time.
#include "keybag/service/LVSecretPage.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/ManualClock.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lockvaultd {
namespace {

using namespace std::chrono_literals;

TEST(SecretReadTest, APipeThatNeverDeliversIsGivenUpOnThePlatformClock) {
    auto clock = platform::Clock::installManual();
    auto page = LVSecretPage::reserve();
    ASSERT_NE(page, nullptr);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    auto reading = std::async(std::launch::async, [&] {
        return retrievePasscodeFromFileHandle(fds[0], 4, page->slot(0));
    });
    EXPECT_EQ(reading.wait_for(50ms), std::future_status::timeout);
    while (reading.wait_for(20ms) != std::future_status::ready)
        clock->advance(1s);
    EXPECT_EQ(reading.get(), 1);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(SecretReadTest, OnlyPipesSocketsAndRegularFilesAreRead) {
    auto page = LVSecretPage::reserve();
    ASSERT_NE(page, nullptr);

    int zero = ::open("/dev/zero", O_RDONLY);
    ASSERT_GE(zero, 0);
    EXPECT_EQ(retrievePasscodeFromFileHandle(zero, 4, page->slot(0)), 1);
    ::close(zero);

    int dir = ::open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    EXPECT_EQ(retrievePasscodeFromFileHandle(dir, 4, page->slot(0)), 1);
    ::close(dir);

    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite("abcd", 1, 4, file), 4u);
    std::fflush(file);
    ASSERT_EQ(::lseek(::fileno(file), 0, SEEK_SET), 0);
    EXPECT_EQ(retrievePasscodeFromFileHandle(::fileno(file), 4, page->slot(0)), 0);
    std::fclose(file);

    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_EQ(::write(pair[1], "wxyz", 4), 4);
    EXPECT_EQ(retrievePasscodeFromFileHandle(pair[0], 4, page->slot(1)), 0);
    ::close(pair[0]);
    ::close(pair[1]);
}

} // namespace
} // namespace lockvaultd
