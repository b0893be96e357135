/*
 * Checks Uuid parsing, printing and generation against the 36-character hyphenated form: parsing
 * takes either case, printing gives upper case, and a random value survives the trip through its
 * string.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Uuid.h"

#include <string>

using namespace platform;

TEST(Uuid, ParsesEitherCaseAndPrintsUpperCase) {
    auto lower = Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    auto upper = Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    ASSERT_TRUE(lower);
    ASSERT_TRUE(upper);
    EXPECT_EQ(*lower, *upper);
    EXPECT_EQ(lower->bytes()[0], 0xE6);
    EXPECT_EQ(lower->bytes()[15], 0x5F);
    EXPECT_EQ(lower->string(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
}

TEST(Uuid, RejectsAnythingButTheCanonicalForm) {
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"short", "E621E1F8-C36C-495A-93FC-0C247A3E6E5"},
        {"long", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F0"},
        {"braces", "{E621E1F8-C36C-495A-93FC-0C247A3E6E}"},
        {"hyphen misplaced", "E621E1F8C-36C-495A-93FC-0C247A3E6E5F"},
        {"not hex", "E621E1F8-C36C-495A-93FC-0C247A3E6E5G"},
        {"no hyphens", "E621E1F8C36C495A93FC0C247A3E6E5F0000"},
        {"zero inside", std::string("E621E1F8-C36C-495A-93FC-0C247A3E6E5\0", 36)},
    };
    // From the braces row on, the texts are all 36 characters long, so the length alone cannot
    // reject them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Uuid::parse(c.text));
    }
}

TEST(Uuid, RandomIsVersionFourOfTheStandardVariant) {
    Uuid a = Uuid::random();
    Uuid b = Uuid::random();
    EXPECT_NE(a, b);
    EXPECT_FALSE(a.isNil());
    // The version is the high half of byte 6, and the variant is the top two bits of byte 8,
    // binary 10: 0x93 >> 6 is 2.
    EXPECT_EQ(a.bytes()[6] >> 4, 4);
    EXPECT_EQ(a.bytes()[8] >> 6, 2);
    EXPECT_EQ(Uuid::parse(a.string()), a);
}

TEST(Uuid, NilIsAllZeroBytes) {
    EXPECT_TRUE(Uuid().isNil());
    EXPECT_EQ(Uuid().string(), "00000000-0000-0000-0000-000000000000");
    Uuid::Bytes one{};
    // Only the last byte is set, so isNil has to look that far.
    one[15] = 1;
    EXPECT_FALSE(Uuid(one).isNil());
}
