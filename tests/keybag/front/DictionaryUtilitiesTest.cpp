#include "keybag/front/LVDictionaryUtilities.h"

#include <gtest/gtest.h>

namespace lockvaultd {
namespace {

using platform::Value;

const platform::Dictionary kDict{
    {"int", Value(int64_t(0x100000005LL))},
    {"real", Value(2.9)},
    {"bool", Value(true)},
    {"string", Value("text")},
    {"data", Value(platform::Data{1, 2})},
};

TEST(DictionaryUtilitiesTest, NumbersOnlyFromNumbers) {
    struct Case {
        const char* key;
        int32_t asInt;
        int64_t asInt64;
    };
    const Case cases[] = {
        {"int", 5, 0x100000005LL}, // 32 bits keep the low word
        {"real", 2, 2},
        {"bool", -1, -1}, // a boolean is not a number here
        {"string", -1, -1},
        {"missing", -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(dict_get_int(kDict, c.key), c.asInt);
        EXPECT_EQ(dict_get_int64(kDict, c.key), c.asInt64);
        EXPECT_EQ(dict_get_long_long(kDict, c.key), c.asInt64);
    }
}

TEST(DictionaryUtilitiesTest, OtherTypesCountAsAbsent) {
    EXPECT_TRUE(dict_get_bool(kDict, "bool"));
    EXPECT_FALSE(dict_get_bool(kDict, "int"));
    ASSERT_NE(dict_get_data(kDict, "data"), nullptr);
    EXPECT_EQ(dict_get_data(kDict, "string"), nullptr);
    ASSERT_NE(dict_get_string(kDict, "string"), nullptr);
    EXPECT_EQ(dict_get_string(kDict, "data"), nullptr);
}

TEST(DictionaryUtilitiesTest, CStringMustFitWithItsTerminator) {
    char buffer[8] = "zzzzzzz";
    EXPECT_EQ(dict_get_cstring(kDict, "string", buffer, 5), 1);
    EXPECT_STREQ(buffer, "text");
    EXPECT_EQ(dict_get_cstring(kDict, "string", buffer, 4), 0);
    EXPECT_EQ(dict_get_cstring(kDict, "data", buffer, sizeof(buffer)), 0);
    EXPECT_EQ(dict_get_cstring(kDict, "missing", buffer, sizeof(buffer)), 0);
}

} // namespace
} // namespace lockvaultd
