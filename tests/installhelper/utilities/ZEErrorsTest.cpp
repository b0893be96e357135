#include <gtest/gtest.h>

#include "installhelper/utilities/ZEErrors.h"
#include "installhelper/utilities/ZELog.h"
#include "tests/installhelper/ZELogCapture.h"

using platform::Dictionary;
using platform::Value;

namespace {

const Value* detail(const platform::Error& error, const char* key) {
    auto it = error.userInfo().find(key);
    return it == error.userInfo().end() ? nullptr : &it->second;
}

TEST(ZEErrors, DetailsAreCopiedAndTheSiteReplacesTheirs) {
    Dictionary details{{ZEFunctionNameErrorKey, "caller's own"},
                       {installhelper::kZELegacyErrorStringKey, "InvalidSymlink"},
                       {ZEPathArgumentErrorKey, "/x"}};
    platform::Error underlying = platform::Error::posix(2, "gone");
    platform::Error error = _CreateError("-[ZEThing doIt:]", 77, ZEInstallerErrorDomain, 70,
                                         &underlying, &details, "invalid symlink at %s", "/x/l");
    EXPECT_EQ(error.domain(), ZEInstallerErrorDomain);
    EXPECT_EQ(error.code(), 70);
    EXPECT_EQ(*detail(error, ZEFunctionNameErrorKey), Value("-[ZEThing doIt:]"));
    EXPECT_EQ(*detail(error, ZESourceFileLineErrorKey), Value(77));
    EXPECT_EQ(*detail(error, platform::kErrorDescriptionKey), Value("invalid symlink at /x/l"));
    EXPECT_EQ(*detail(error, installhelper::kZELegacyErrorStringKey), Value("InvalidSymlink"));
    EXPECT_EQ(*detail(error, ZEPathArgumentErrorKey), Value("/x"));
    ASSERT_TRUE(error.underlyingError());
    EXPECT_EQ(error.underlyingError()->code(), 2);
}

TEST(ZEErrors, WithoutAFormatThereIsNoDescriptionAndNothingIsLogged) {
    installhelpertest::ZELogCapture log;
    platform::Error error =
        _CreateError("f", 1, platform::kPOSIXErrorDomain, 14, nullptr, nullptr, nullptr);
    EXPECT_EQ(detail(error, platform::kErrorDescriptionKey), nullptr);
    EXPECT_FALSE(error.underlyingError());
    EXPECT_TRUE(log.lines().empty());
}

TEST(ZEErrors, LoggedErrorsWriteLevelThreeWithoutAHandle) {
    ASSERT_EQ(gLogHandle.load(), nullptr);
    installhelpertest::ZELogCapture log;
    _CreateAndLogError("ZEThing", 12, ZEInstallerErrorDomain, 4, nullptr, nullptr,
                       "Failed to %s", "work");
    auto line = log.find("12: Failed to work");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->level, kZELogLevelError);
    EXPECT_EQ(line->function, "ZEThing");
    EXPECT_EQ(line->message, "12: Failed to work");
}

TEST(ZEErrors, LoggedErrorsNameTheUnderlyingError) {
    installhelpertest::ZELogCapture log;
    platform::Error underlying = platform::Error::posix(13, "denied");
    _CreateAndLogError("ZEThing", 9, ZEInstallerErrorDomain, 4, &underlying, nullptr,
                       "Failed to remove ACL");
    EXPECT_TRUE(log.has("9: Failed to remove ACL (POSIXErrorDomain:13 denied)"));
}

TEST(ZEErrors, HandleLevelDecidesWhatIsWritten) {
    QLLogHandle* handle = QLLogOpen("com.velbin.Bundlewright", 2);
    gLogHandle.store(handle);
    {
        installhelpertest::ZELogCapture log;
        _CreateAndLogError("ZEThing", 3, ZEInstallerErrorDomain, 4, nullptr, nullptr, "quiet");
        installhelper::ZELog(kZELogLevelDebug, "ZEThing", "debug line");
        EXPECT_FALSE(log.has("quiet"));
        QLLogSetLevel(handle, 7);
        installhelper::ZELog(kZELogLevelDebug, "ZEThing", "debug line");
        EXPECT_TRUE(log.has("debug line", kZELogLevelDebug));
    }
    gLogHandle.store(nullptr);
    QLLogClose(handle);
}

} // namespace
