#include "shared/installutilities/BerthkitAdditions.h"

#include "platform/foundation/TarnelError.h"
#include "shared/installutilities/WareferryAdditions.h"
#include "tests/support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>

using platform::PropertyListFormat;
using platform::fs::FileURL;

namespace {

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(BerthkitAdditions, TopLevelArrayIsACorruptPlistWithoutDetails) {
    testsupport::TempDir dir("zeadditions");
    ASSERT_TRUE(platform::writePropertyListFile(dir.file("a.plist"), platform::Array{1, 2},
                                                PropertyListFormat::Xml));
    platform::Error error;
    auto read = shared::ZE_dictionaryWithContentsOfURL(
        FileURL::fileURLWithPath(dir.file("a.plist")), 0, &error);
    EXPECT_FALSE(read);
    EXPECT_EQ(error.domain(), platform::kTarnelErrorDomain);
    EXPECT_EQ(error.code(), platform::kTarnelPropertyListReadCorruptError);
    EXPECT_TRUE(error.userInfo().empty());
    EXPECT_FALSE(error.underlyingError());
}

TEST(BerthkitAdditions, UnparsableBytesAreACorruptPlist) {
    testsupport::TempDir dir("zeadditions");
    writeText(dir.file("junk.plist"), "bplist00 not really");
    platform::Error error;
    EXPECT_FALSE(shared::FRY_dictionaryWithContentsOfURL(
        FileURL::fileURLWithPath(dir.file("junk.plist")), 0, &error));
    EXPECT_EQ(error.code(), platform::kTarnelPropertyListReadCorruptError);
}

TEST(BerthkitAdditions, MissingFileGivesTheFileReadError) {
    testsupport::TempDir dir("zeadditions");
    platform::Error error;
    EXPECT_FALSE(shared::ZE_dictionaryWithContentsOfURL(
        FileURL::fileURLWithPath(dir.file("none.plist")), 0, &error));
    EXPECT_EQ(error.domain(), platform::kTarnelErrorDomain);
    EXPECT_EQ(error.code(), platform::kTarnelFileReadNoSuchFileError);
    ASSERT_TRUE(error.underlyingError());
    EXPECT_EQ(error.underlyingError()->code(), ENOENT);
    // A null error out-parameter is allowed.
    EXPECT_FALSE(shared::ZE_dictionaryWithContentsOfURL(
        FileURL::fileURLWithPath(dir.file("none.plist")), 0, nullptr));
}

TEST(BerthkitAdditions, WrittenDictionariesReadBackInBothFormats) {
    testsupport::TempDir dir("zeadditions");
    platform::Dictionary d{{"ZEHMigrationTime", platform::Date::fromUnix(1000)}, {"n", 5}};
    for (auto format : {PropertyListFormat::Binary, PropertyListFormat::Xml}) {
        for (int options : {0, shared::kZEDataWritingAtomic}) {
            SCOPED_TRACE(int(format) * 10 + options);
            auto url = FileURL::fileURLWithPath(dir.file("d.plist"));
            platform::Error error;
            ASSERT_TRUE(shared::ZE_writeToURL(d, url, format, options, &error));
            platform::PropertyListFormat read{};
            auto back = platform::readPropertyListFile(url.path(), &read);
            ASSERT_TRUE(back);
            EXPECT_EQ(read, format);
            EXPECT_EQ(*back, platform::Value(d));
            EXPECT_EQ(shared::ZE_dictionaryWithContentsOfURL(url, 0, &error), d);
        }
    }
}

TEST(BerthkitAdditions, WriteIntoAMissingDirectoryFails) {
    testsupport::TempDir dir("zeadditions");
    platform::Error error;
    EXPECT_FALSE(shared::ZE_writeToURL({{"a", 1}}, FileURL::fileURLWithPath(dir.file("no/d.plist")),
                                       PropertyListFormat::Xml, 0, &error));
    EXPECT_EQ(error.code(), ENOENT);
}

} // namespace
