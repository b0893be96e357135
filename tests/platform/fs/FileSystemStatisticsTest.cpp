#include "platform/fs/FileSystemStatistics.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/foundation/PropertyList.h"
#include "tests/support/TempDir.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <pthread.h>
#include <thread>

namespace {

using namespace platform::fs;
using platform::Array;
using platform::Dictionary;

class FileSystemStatisticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::createFreshDeviceRoot(root_).ok());
        platform::setDeviceRoot(root_);
        Array many;
        for (int i = 0; i < 51; ++i)
            many.push_back(int64_t(1000 + i));
        Dictionary fixture{
            {"1", Dictionary{{"Values", Array{int64_t(1), int64_t(2), int64_t(3)}}}},
            {"8", Dictionary{{"Values", many}}},
            {"9", Dictionary{{"Error", int64_t(EIO)}}},
            {"10", Dictionary{{"Block", true}}},
            // Bad entries: skipped, so their selectors are unknown.
            {"2", Dictionary{{"Values", Array{int64_t(-1)}}}},
            {"3", Dictionary{{"Values", Array{"text"}}}},
            {"4", "not a dictionary"},
            {"5", Dictionary{{"Error", "EIO"}}},
            {"6", Dictionary{{"Values", Array(52, int64_t(1))}}},
            {"7", Dictionary{{"Values", Array{int64_t(0x100000000)}}}},
        };
        std::filesystem::create_directories(root_ + "/.sim/filesystem");
        ASSERT_TRUE(
            platform::writePropertyListFile(platform::DevicePath(kFileSystemStatisticsFixture),
                                            fixture, platform::PropertyListFormat::Xml));
    }

    static FileSystemStatisticsRequest request(uint32_t selector) {
        FileSystemStatisticsRequest r{};
        r.requestType = selector;
        r.version = 1;
        return r;
    }

    std::string var() const { return root_ + "/private/var"; }

    testsupport::TempDir dir_{"fsstats"};
    std::string root_ = dir_.file("root");
};

TEST_F(FileSystemStatisticsTest, ASelectorFillsItsValuesAndLeavesTheRest) {
    FileSystemStatisticsRequest r = request(1);
    r.values[3] = 77;
    ASSERT_EQ(fsctl(var().c_str(), kFileSystemStatisticsCommand, &r, 0), 0);
    EXPECT_EQ(r.values[0], 1u);
    EXPECT_EQ(r.values[2], 3u);
    EXPECT_EQ(r.values[3], 77u);

    r = request(8);
    ASSERT_EQ(fsctl(var().c_str(), kFileSystemStatisticsCommand, &r, 0), 0);
    EXPECT_EQ(r.values[0], 1000u);
    EXPECT_EQ(r.values[50], 1050u);
    EXPECT_EQ(r.requestType, 8u);
}

TEST_F(FileSystemStatisticsTest, FailuresAnswerTheirErrorNumber) {
    struct Case {
        const char* name;
        std::string path;
        unsigned long command;
        FileSystemStatisticsRequest request;
        int errnum;
    };
    FileSystemStatisticsRequest badVersion = request(1), badFlags = request(1);
    badVersion.version = 2;
    badFlags.flags = 1;
    std::vector<Case> cases = {
        {"scripted error", var(), kFileSystemStatisticsCommand, request(9), EIO},
        {"unknown selector", var(), kFileSystemStatisticsCommand, request(12), EINVAL},
        {"another command", var(), 0xc0d4682e, request(1), ENOTTY},
        {"version", var(), kFileSystemStatisticsCommand, badVersion, EINVAL},
        {"flags", var(), kFileSystemStatisticsCommand, badFlags, EINVAL},
        {"no such path", var() + "/missing", kFileSystemStatisticsCommand, request(1), ENOENT},
    };
    for (uint32_t bad : {2, 3, 4, 5, 6, 7})
        cases.push_back(
            {"bad fixture entry", var(), kFileSystemStatisticsCommand, request(bad), EINVAL});
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.request.requestType));
        errno = 0;
        EXPECT_EQ(fsctl(c.path.c_str(), c.command, &c.request, 0), -1);
        EXPECT_EQ(errno, c.errnum);
        EXPECT_EQ(c.request.values[0], 0u);
    }
    errno = 0;
    EXPECT_EQ(fsctl(var().c_str(), kFileSystemStatisticsCommand, nullptr, 0), -1);
    EXPECT_EQ(errno, EINVAL);
}

void onInterrupt(int) {}

TEST_F(FileSystemStatisticsTest, ABlockingSelectorAnswersEINTRWhenItsThreadIsSignalled) {
    struct sigaction action {};
    action.sa_handler = onInterrupt; // no SA_RESTART
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    std::promise<pthread_t> started;
    std::promise<std::pair<int, int>> answered;
    std::thread worker([&] {
        started.set_value(pthread_self());
        FileSystemStatisticsRequest r = request(10);
        int result = fsctl(var().c_str(), kFileSystemStatisticsCommand, &r, 0);
        answered.set_value({result, errno});
    });
    pthread_t thread = started.get_future().get();
    auto answer = answered.get_future();
    // A signal that lands before the call waits is lost, so it is sent until the call ends.
    while (answer.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        pthread_kill(thread, SIGUSR1);
    worker.join();
    EXPECT_EQ(answer.get(), std::make_pair(-1, EINTR));
    sigaction(SIGUSR1, &previous, nullptr);
}

} // namespace
