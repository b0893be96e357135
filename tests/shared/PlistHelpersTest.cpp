#include <gtest/gtest.h>

#include "shared/PlistHelpers.h"
#include "tests/support/TempDir.h"

using namespace shared::plist;
using platform::Value;

TEST(PlistHelpers, ArrayContainsOnlyChecksEveryElement) {
    EXPECT_TRUE(arrayContainsOnly({"a", "b"}, Value::Type::String));
    EXPECT_FALSE(arrayContainsOnly({"a", 1}, Value::Type::String));
}

TEST(PlistHelpers, DictionaryFileRefusesOtherTopObjects) {
    testsupport::TempDir dir;
    ASSERT_TRUE(writeDictionaryFile(dir.file("d.plist"), {{"k", 1}}));
    auto read = readDictionaryFile(dir.file("d.plist"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->at("k"), Value(1));

    ASSERT_TRUE(platform::writePropertyListFile(dir.file("a.plist"), platform::Array{1},
                                                platform::PropertyListFormat::Xml));
    EXPECT_FALSE(readDictionaryFile(dir.file("a.plist")));
    EXPECT_FALSE(readDictionaryFile(dir.file("missing.plist")));
}
