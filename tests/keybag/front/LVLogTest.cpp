#include "keybag/front/LVLog.h"

#include "platform/log/LogSink.h"
#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace lockvaultd {
namespace {

// The early path: standard output and the early-boot log file, before the disk log is open.
class LVLogEarlyTest : public ::testing::Test {
protected:
    void SetUp() override {
        fd_ = ::open(dir_.file("init.log").c_str(), O_RDWR | O_CREAT | O_APPEND, 0700);
        ASSERT_GE(fd_, 0);
        lockvaultd_set_early_boot_log(fd_);
    }
    void TearDown() override {
        lockvaultd_set_early_boot_log(-1);
        ::close(fd_);
    }
    std::string initLog() const {
        std::ifstream in(dir_.file("init.log"));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    testsupport::TempDir dir_{"lvlog"};
    int fd_ = -1;
};

TEST_F(LVLogEarlyTest, LinesGoToStandardOutputAndTheInitLog) {
    struct Case {
        const char* name;
        std::string text;
        std::string stdoutText;
        std::string fileText;
    };
    std::string longText(1500, 'a');
    const Case cases[] = {
        {"a line gets its newline", "loaded 3 bags", "QLV_INIT: loaded 3 bags\n",
         "loaded 3 bags\n"},
        {"an empty text logs nothing", "", "", ""},
        {"a long text is cut at 1023 characters without a newline", longText,
         "QLV_INIT: " + longText.substr(0, 1023), longText.substr(0, 1023)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(::ftruncate(fd_, 0), 0);
        ::testing::internal::CaptureStdout();
        lockvaultd_log("main", "%s", c.text);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.stdoutText);
        EXPECT_EQ(initLog(), c.fileText);
    }
}

TEST_F(LVLogEarlyTest, FormatsArgumentsAsTheRoutineGivesThem) {
    ::testing::internal::CaptureStdout();
    lockvaultd_log(nullptr, "Oh No! Kernel doesn't like this keybag:0x%08x.", uint32_t(0xE00002C2));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "QLV_INIT: Oh No! Kernel doesn't like this keybag:0xe00002c2.\n");
}

TEST(LVLogDiskTest, OnceTheDiskLogIsOpenLinesCarryTheRoutineNameAndNothingGoesToStdout) {
    testsupport::TempDir dir("lvlog");
    QLLogHandle* handle = QLLogOpen("com.velbin.mobile.lockvaultd", kLVLogLevel);
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(QLLogEnableDiskLogging(handle, dir.file("lockvaultd.log"), 3, 1048576));
    std::vector<platform::log::LogLine> lines;
    platform::log::setTestSink([&](const platform::log::LogLine& l) { lines.push_back(l); });
    lockvaultd_set_disk_log(handle);
    EXPECT_TRUE(lockvaultd_disk_log_enabled());

    ::testing::internal::CaptureStdout();
    lockvaultd_log("LVUpdateKeyBag", "Saved new keybag with result %d", 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    lockvaultd_set_disk_log(nullptr);
    platform::log::setTestSink(nullptr);
    QLLogClose(handle);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].function, "LVUpdateKeyBag");
    EXPECT_EQ(lines[0].level, 3);
    EXPECT_EQ(lines[0].message, "Saved new keybag with result 0");
    std::ifstream in(dir.file("lockvaultd.log"));
    std::string line;
    std::getline(in, line);
    EXPECT_NE(line.find("LVUpdateKeyBag: Saved new keybag with result 0"), std::string::npos)
        << line;
}

} // namespace
} // namespace lockvaultd
