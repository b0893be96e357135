// The conduit's two error builders: what each puts in the details and what each logs.
#include "appinstall/FRYErrors.h"
#include "tests/installhelper/ZELogCapture.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

using platform::Dictionary;
using platform::Error;
using platform::Value;

TEST(FRYCreateErrorTest, WithoutAFormatTheDescriptionIsThePosixTextAndThereAreThreeDetails) {
    installhelpertest::ZELogCapture log;
    // The null format makes the description fall back to strerror of the code, here 2. The three
    // details are the function name, the line and that description. This builder logs nothing.
    Error e = FRYCreateError("fn", 12, platform::kPOSIXErrorDomain, 2, nullptr);
    EXPECT_EQ(e.domain(), platform::kPOSIXErrorDomain);
    EXPECT_EQ(e.code(), 2);
    EXPECT_EQ(e.userInfo().size(), 3u);
    EXPECT_EQ(e.localizedDescription(), strerror(2));
    EXPECT_EQ(e.userInfo().at(FRYFunctionNameErrorKey), Value("fn"));
    EXPECT_EQ(e.userInfo().at(FRYSourceFileLineErrorKey).asInt(), 12);
    EXPECT_FALSE(e.underlyingError());
    EXPECT_TRUE(log.lines().empty());
}

TEST(FRYCreateErrorTest, AFormatGivesTheDescription) {
    Error e = FRYCreateError("fn", 1, FRYErrorDomain, 4, "closed with %zu left", size_t(7));
    // With a format the text comes from its arguments alone, and neither the code 4 nor the
    // conduit's own domain shows in it. The number of details stays at three.
    EXPECT_EQ(e.localizedDescription(), "closed with 7 left");
    EXPECT_EQ(e.userInfo().size(), 3u);
}

TEST(FRYCreateAndLogErrorTest, WithoutAFormatNothingIsDescribedOrLogged) {
    installhelpertest::ZELogCapture log;
    Error underlying = Error::posix(5);
    // The caller's details already hold a function name. The builder's own value wins, so "old"
    // becomes "fn", while "k" is carried over untouched.
    Dictionary details{{"k", "v"}, {FRYFunctionNameErrorKey, "old"}};
    Error e = FRYCreateAndLogError("fn", 40, FRYErrorDomain, 15, &underlying, &details, nullptr);
    EXPECT_EQ(e.code(), 15);
    // The three are "k", the function name and the line. The underlying error is reached through
    // underlyingError() and is not counted here, and no description is added without a format.
    EXPECT_EQ(e.userInfo().size(), 3u);
    EXPECT_EQ(e.userInfo().at("k"), Value("v"));
    EXPECT_EQ(e.userInfo().at(FRYFunctionNameErrorKey), Value("fn"));
    EXPECT_EQ(e.userInfo().at(FRYSourceFileLineErrorKey).asInt(), 40);
    EXPECT_EQ(e.userInfo().count(platform::kErrorDescriptionKey), 0u);
    ASSERT_TRUE(e.underlyingError());
    EXPECT_EQ(e.underlyingError()->code(), 5);
    EXPECT_TRUE(log.lines().empty());
}

TEST(FRYCreateAndLogErrorTest, AFormatLogsOneErrorLineNamingTheWholeUnderlyingError) {
    installhelpertest::ZELogCapture log;
    Error underlying = Error::posix(2, "gone");
    Error e = FRYCreateAndLogError("fn", 77, FRYErrorDomain, 3, &underlying, nullptr, "read %d",
                                   9);
    EXPECT_EQ(e.localizedDescription(), "read 9");
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 3);
    EXPECT_EQ(lines[0].function, "fn");
    // The log line is the source line, the formatted text and the underlying error's full
    // description in brackets. The error's own description stays the bare "read 9".
    EXPECT_EQ(lines[0].message, "77: read 9 (" + underlying.description() + ")");
}

TEST(FRYCreateAndLogErrorTest, AFormatWithoutAnUnderlyingErrorLogsLineAndDescription) {
    installhelpertest::ZELogCapture log;
    FRYCreateAndLogError("fn", 5, FRYErrorDomain, 1, nullptr, nullptr, "plain");
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    // With no underlying error the brackets are left out altogether, not printed empty.
    EXPECT_EQ(lines[0].message, "5: plain");
}

} // namespace
