/*
 * Checks how crated's errors are built, when building one also writes a log line, and which lines
 * the log lets through. The tests on the fixture create errors and then read the captured log
 * text, so they cover both the returned object and its side effect. The two plain tests need no
 * capture: one converts codes for the reply, the other installs log handles of its own and
 * compares the predicted verdict with what reaches the disk.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "containers/front/QRVError.h"
#include "containers/front/QRVLog.h"
#include "shared/ErrorBuilder.h"
#include "tests/containers/QRVLogCapture.h"
#include "tests/support/TempDir.h"

namespace crated {
namespace {

using platform::Error;
using platform::Value;

class QRVLogFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(log_.ready()); }
    std::string logText() const { return log_.text(); }

    cratedtest::QRVLogCapture log_;
};

TEST_F(QRVLogFixture, ErrorRecordsSiteDescriptionUnderlyingAndKeepsUserInfo) {
    Error underlying = Error::posix(ENOENT, "gone");
    platform::Dictionary info{{"Extra", Value("kept")}};
    // The 0 after the user info is the log flag; the format and its arguments follow. %@ takes a
    // Value, %d a plain int.
    Error e = QRVCreateError("-[QRVTest make]", 77, kQRVErrorDomain, kQRVErrorPlistWriteFailed,
                             &underlying, &info, 0, "Failed to write %@ (%d)", Value("x.plist"), 3);

    EXPECT_EQ(e.domain(), kQRVErrorDomain);
    EXPECT_EQ(e.code(), 34);
    EXPECT_EQ(e.localizedDescription(), "Failed to write x.plist (3)");
    EXPECT_EQ(e.userInfo().at(shared::kErrorFunctionNameKey), Value("-[QRVTest make]"));
    EXPECT_EQ(e.userInfo().at(shared::kErrorSourceFileLineKey), Value(int32_t(77)));
    EXPECT_EQ(e.userInfo().at("Extra"), Value("kept"));
    ASSERT_TRUE(e.underlyingError());
    EXPECT_EQ(e.underlyingError()->code(), ENOENT);
}

TEST_F(QRVLogFixture, ErrorWithoutFormatHasNoDescription) {
    // The log flag is 1 here, yet with a null format nothing is logged and no description key is
    // set.
    Error e = QRVCreateError("f", 1, kQRVErrorDomain, kQRVErrorNotFound, nullptr, nullptr, 1,
                             nullptr);
    EXPECT_EQ(e.userInfo().count(platform::kErrorDescriptionKey), 0u);
    EXPECT_EQ(e.userInfo().size(), 2u); // FunctionName and SourceFileLine only
    EXPECT_EQ(logText(), "");
}

TEST_F(QRVLogFixture, LogFlagDecidesWhetherTheErrorIsLogged) {
    Error underlying = Error::posix(EACCES, "denied");
    QRVCreateError("quietFunction", 10, kQRVErrorDomain, 29, nullptr, nullptr, 0, "quiet");
    QRVCreateError("loudFunction", 20, kQRVErrorDomain, 29, nullptr, nullptr, 1, "loud %s", "one");
    QRVCreateError("causeFunction", 30, kQRVErrorDomain, 34, &underlying, nullptr, 1, "with cause");

    std::string text = logText();
    // "quiet" occurs in both the function name and the message, so no part of the first error may
    // appear.
    EXPECT_EQ(text.find("quiet"), std::string::npos);
    // The newline directly after the message shows that nothing is appended without an underlying
    // error; with one, the cause follows in parentheses.
    EXPECT_NE(text.find("<3> loudFunction: 20: loud one\n"), std::string::npos) << text;
    size_t cause = text.find("<3> causeFunction: 30: with cause (");
    ASSERT_NE(cause, std::string::npos) << text;
    EXPECT_NE(text.find("denied", cause), std::string::npos) << text;
}

TEST_F(QRVLogFixture, POSIXErrorIsNeverLogged) {
    Error e = QRVCreatePOSIXError("rm", 5, ENOTEMPTY, "removefile of %@ failed: %s",
                                  Value("/a"), "Directory not empty");
    EXPECT_EQ(e.domain(), platform::kPOSIXErrorDomain);
    EXPECT_EQ(e.code(), ENOTEMPTY);
    EXPECT_EQ(e.localizedDescription(), "removefile of /a failed: Directory not empty");
    EXPECT_EQ(e.userInfo().at(shared::kErrorFunctionNameKey), Value("rm"));
    EXPECT_FALSE(e.underlyingError());
    EXPECT_EQ(logText(), "");
}

TEST(QRVErrorCode, TravelsSignExtended) {
    struct Case {
        int64_t code;
        uint64_t expected;
    } cases[] = {{21, 21}, {-1, 0xFFFFFFFFFFFFFFFFull}, {-2, 0xFFFFFFFFFFFFFFFEull}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        uint64_t out = kQRVErrorCodeSuccess;
        // The signed code is widened to 64 bits: -1 becomes all ones, -2 the same with the lowest
        // bit clear.
        QRVSetErrorCode(&out, Error(kQRVErrorDomain, c.code));
        EXPECT_EQ(out, c.expected);
    }
    QRVSetErrorCode(nullptr, Error(kQRVErrorDomain, 4)); // a null out-parameter is fine
}

// The level rule: 3 and 5 unless the handle is below the line; 7 only with a handle at 7+.
TEST(QRVLogRule, LevelTable) {
    // Lower numbers are more severe: a handle at 3 lets 3 through and stops 5, one at 2 stops 3 as
    // well. Without a handle, handleLevel plays no part.
    struct Case {
        bool handle;
        int handleLevel;
        int lineLevel;
        bool written;
    } cases[] = {
        {false, 0, kQRVLogLevelError, true},  {false, 0, kQRVLogLevelNotice, true},
        {false, 0, kQRVLogLevelDebug, false}, {true, 5, kQRVLogLevelError, true},
        {true, 5, kQRVLogLevelNotice, true},  {true, 5, kQRVLogLevelDebug, false},
        {true, 3, kQRVLogLevelNotice, false}, {true, 3, kQRVLogLevelError, true},
        {true, 2, kQRVLogLevelError, false},  {true, 7, kQRVLogLevelDebug, true},
        {true, 7, kQRVLogLevelNotice, true},
    };
    testsupport::TempDir dir("qrvlogrule");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "handle " << c.handle << " at " << c.handleLevel
                                        << ", line " << c.lineLevel);
        QLLogHandle* handle = c.handle ? QLLogOpen("com.velbin.crated", c.handleLevel) : nullptr;
        std::string path = dir.file("rule.log");
        // The cases share this path; a line left by an earlier case would be read as this one's.
        std::remove(path.c_str());
        if (handle) {
            ASSERT_TRUE(QLLogEnableDiskLogging(handle, path, 1, 0));
        }
        QRVSetLogHandle(handle);
        EXPECT_EQ(QRVLogShouldWrite(c.lineLevel), c.written);
        if (handle) {
            QRVLog(c.lineLevel, "ruleTest", "line at %d", c.lineLevel);
            std::ifstream in(path);
            std::string line;
            // getline fails on a missing file as on an empty one, so both count as not written.
            // This holds QRVLog itself to the verdict of QRVLogShouldWrite.
            EXPECT_EQ(bool(std::getline(in, line)), c.written);
        }
        // Cleared before closing, so that the logger is not left with a closed handle.
        QRVSetLogHandle(nullptr);
        if (handle)
            QLLogClose(handle);
    }
}

} // namespace
} // namespace crated
