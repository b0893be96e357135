#include <gtest/gtest.h>

#include "shared/PlistHelpers.h"
#include "tests/support/TempDir.h"

using namespace shared::plist;
using platform::Value;

TEST(PlistHelpers, WrongTypesCountAsAbsent) {
    platform::Dictionary d{{"s", "x"}, {"n", 3}, {"b", true}, {"r", 1.5}, {"a", platform::Array{1}}};
    EXPECT_EQ(*stringForKey(d, "s"), "x");
    EXPECT_EQ(stringForKey(d, "n"), nullptr);
    EXPECT_EQ(integerForKey(d, "n"), 3);
    EXPECT_EQ(integerForKey(d, "b"), std::nullopt);
    EXPECT_EQ(boolForKey(d, "b"), true);
    EXPECT_EQ(boolForKey(d, "n"), std::nullopt);
    EXPECT_EQ(numberForKey(d, "b"), 1.0);
    EXPECT_EQ(numberForKey(d, "r"), 1.5);
    EXPECT_EQ(arrayForKey(d, "a")->size(), 1u);
    EXPECT_EQ(dictionaryForKey(d, "a"), nullptr);
    EXPECT_EQ(dataForKey(d, "missing"), nullptr);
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
