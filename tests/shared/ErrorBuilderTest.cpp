#include <gtest/gtest.h>

#include "shared/ErrorBuilder.h"

using namespace shared;
using platform::Error;

TEST(ErrorBuilder, RecordsDescriptionSiteAndUnderlyingError) {
    auto underlying = std::make_shared<const Error>(Error::posix(ENOENT));
    std::vector<std::string> logged;
    ErrorLogger logger = [&](const char* fn, const std::string& text) {
        logged.push_back(std::string(fn) + ": " + text);
    };
    Error e = buildError({"QRVErrorDomain", 21, underlying, {}, {"lookup", 42}, true, &logger},
                         "no container for %@ (class %llu)", platform::Value("com.x"),
                         (unsigned long long)2);

    EXPECT_EQ(e.domain(), "QRVErrorDomain");
    EXPECT_EQ(e.code(), 21);
    EXPECT_EQ(e.localizedDescription(), "no container for com.x (class 2)");
    EXPECT_EQ(e.userInfo().at(kErrorFunctionNameKey), platform::Value("lookup"));
    EXPECT_EQ(e.userInfo().at(kErrorSourceFileLineKey), platform::Value(42));
    ASSERT_TRUE(e.underlyingError());
    EXPECT_EQ(e.underlyingError()->code(), ENOENT);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("lookup: Error Domain=QRVErrorDomain Code=21"), std::string::npos);
}

TEST(ErrorBuilder, WithoutFormatOrSiteRecordsNeither) {
    Error e = buildError({"D", 1, nullptr, {{"k", 1}}, {"f", 1}, false, nullptr}, "");
    EXPECT_EQ(e.userInfo().size(), 1u);
    EXPECT_EQ(e.userInfo().count(platform::kErrorDescriptionKey), 0u);
    EXPECT_EQ(e.localizedDescription(), "The operation couldn't be completed. (D error 1.)");
}

TEST(ErrorBuilder, POSIXDomain) {
    Error e = buildPOSIXError({"f", 7}, EACCES, nullptr, "open %s", "/x");
    EXPECT_EQ(e.domain(), platform::kPOSIXErrorDomain);
    EXPECT_EQ(e.code(), EACCES);
    EXPECT_EQ(e.localizedDescription(), "open /x");
}
