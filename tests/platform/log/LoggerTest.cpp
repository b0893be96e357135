/*
 * Drives one logger and checks what comes out at two ends: the structured lines caught by the test
 * sink, and the text appended to a file named by an environment variable. The fixture builds the
 * logger and puts the process-wide switches back after each test. The file tests set the variable,
 * write, then search the whole file for the expected pieces.
 */
#include "platform/log/Logger.h"

#include "platform/log/RotatingLog.h"
#include "tests/platform/log/LogCapture.h"
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using platform::Value;
using platform::log::Logger;
using platform::log::LogLine;

namespace {

// Process-wide switches go back to their defaults, so no test sees another's settings.
class UnifiedLog : public LogCapture {
protected:
    // The base call must stay, since this override replaces it: the sink would otherwise keep a
    // lambda that points to a destroyed fixture.
    void TearDown() override {
        Logger::setShowPrivate(false);
        Logger::setDebugEnabled(false);
        unsetenv("VELBIN_UNIFIED_LOG");
        LogCapture::TearDown();
    }
    Logger logger{"com.velbin.test", "unit"};
};

TEST_F(UnifiedLog, LineCarriesSubsystemCategoryAndLevel) {
    logger.error("failed: %d", 4);
    logger.fault("broken");
    auto got = lines();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].origin, LogLine::Origin::Unified);
    EXPECT_EQ(got[0].name, "com.velbin.test");
    EXPECT_EQ(got[0].category, "unit");
    EXPECT_EQ(got[0].level, platform::log::kLevelError);
    EXPECT_EQ(got[0].message, "failed: 4");
    EXPECT_EQ(got[1].level, platform::log::kLevelFault);
}

TEST_F(UnifiedLog, PrivateArgumentsAreRedactedUnlessShown) {
    Value id("secret-id");
    // Three kinds of argument: a plain %@ is hidden, one marked public is shown, and the number 12
    // is shown without a mark.
    logger.notice("app %@ in %{public}@ pid %d", id, Value("group"), 12);
    Logger::setShowPrivate(true);
    logger.notice("app %@ in %{public}@ pid %d", id, Value("group"), 12);
    EXPECT_EQ(messages(), (std::vector<std::string>{"app <private> in group pid 12",
                                                    "app secret-id in group pid 12"}));
}

TEST_F(UnifiedLog, SameArgumentsInClearOnTheDiskLog) {
    Value id("secret-id");
    logger.info("app %@", id);
    // A null handle is enough here: level 5 passes the rule for lines without a handle, and the
    // line still reaches the sink.
    QLLogWrite(nullptr, 5, "f", "app %@", id);
    EXPECT_EQ(messages(), (std::vector<std::string>{"app <private>", "app secret-id"}));
}

TEST_F(UnifiedLog, DebugLinesNeedDebugEnabled) {
    logger.debug("hidden %d", 1);
    logger.info("info");
    Logger::setDebugEnabled(true);
    logger.debug("shown %d", 2);
    // The first debug line is dropped for good, not held back until the switch goes on.
    EXPECT_EQ(messages(), (std::vector<std::string>{"info", "shown 2"}));
}

TEST_F(UnifiedLog, AppendsToTheFileNamedByTheEnvironment) {
    testsupport::TempDir dir("unified-log");
    std::string path = dir.file("unified.log");
    // The logger was built with the fixture, before this, so a logger that already exists has to
    // honour the variable.
    setenv("VELBIN_UNIFIED_LOG", path.c_str(), 1);
    logger.error("first %s", "line");
    logger.notice("second");
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    size_t first = s.find("(com.velbin.test:unit) <Error>: first <private>\n");
    size_t second = s.find("(com.velbin.test:unit) <Default>: second\n");
    // Both finds are checked before their order: npos is the largest size_t, so a missing second
    // line would pass the comparison below.
    EXPECT_NE(first, std::string::npos) << s;
    EXPECT_NE(second, std::string::npos) << s;
    EXPECT_LT(first, second);
}

// The id is asked of the kernel once; a forked child's lines must still carry its own.
TEST_F(UnifiedLog, EachProcessLineCarriesItsOwnId) {
    testsupport::TempDir dir("unified-log");
    std::string path = dir.file("unified.log");
    setenv("VELBIN_UNIFIED_LOG", path.c_str(), 1);
    // Written before the fork, so that the parent's id is already known when the child is made.
    logger.notice("parent");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves by _exit, or it would run the rest of the test as a second copy of the
    // runner.
    if (child == 0) {
        logger.notice("child");
        ::_exit(0);
    }
    int status = 0;
    // The child's line is sure to be in the file only once the child has ended.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    EXPECT_NE(
        s.find("[" + std::to_string(::getpid()) + "] (com.velbin.test:unit) <Default>: parent"),
        std::string::npos)
        << s;
    EXPECT_NE(s.find("[" + std::to_string(child) + "] (com.velbin.test:unit) <Default>: child"),
              std::string::npos)
        << s;
}

} // namespace
