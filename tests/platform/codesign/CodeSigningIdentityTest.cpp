/*
 * Checks how an identity answers questions about its entitlements and how it passes through its
 * payload form. The lookup tests share one constant identity whose values are near misses of each
 * other, such as true, 1 and "true", so a loose comparison shows up as a wrong answer. The last
 * test turns that identity into a payload and back, then feeds fromPayload values that each break
 * one rule.
 */
#include "platform/codesign/CodeSigningIdentity.h"

#include <gtest/gtest.h>

namespace platform::codesign {
namespace {

// Shared by the tests below and never changed. A value edited here can alter the expected results
// in several tables.
const CodeSigningIdentity kIdentity{"com.velbin.test",
                                    {
                                        {"yes", true},
                                        {"no", false},
                                        {"one", 1},
                                        {"trueString", "true"},
                                        {"name", "alpha"},
                                        {"names", Array{"alpha", "beta"}},
                                        {"mixed", Array{1, "gamma", Array{"delta"}}},
                                    }};

TEST(CodeSigningIdentityTest, OnlyBooleanTrueGrants) {
    struct Case {
        const char* name;
        bool granted;
    };
    // Nothing is converted to a boolean: the number 1 and the string "true" grant nothing, just
    // like an entitlement that is absent.
    const Case cases[] = {{"yes", true},         {"no", false},    {"one", false},
                          {"trueString", false}, {"names", false}, {"absent", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kIdentity.hasBooleanEntitlement(c.name), c.granted);
    }
}

TEST(CodeSigningIdentityTest, ContainsStringInStringOrArray) {
    struct Case {
        const char* entitlement;
        const char* value;
        bool contained;
    };
    // A match needs the whole string, so "alph" does not match "alpha". Arrays are searched one
    // level deep: "gamma" sits directly in mixed and is found, while "delta" lies in an array
    // inside it and is not. Numbers and booleans are not turned into text to match.
    const Case cases[] = {
        {"name", "alpha", true},   {"name", "alph", false},    {"names", "beta", true},
        {"names", "gamma", false}, {"mixed", "gamma", true},   {"mixed", "delta", false},
        {"one", "1", false},       {"absent", "alpha", false}, {"yes", "true", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entitlement) + " / " + c.value);
        EXPECT_EQ(kIdentity.entitlementContainsString(c.entitlement, c.value), c.contained);
    }
}

TEST(CodeSigningIdentityTest, EntitlementValueOrNull) {
    EXPECT_EQ(kIdentity.entitlement("name"), Value("alpha"));
    // An absent entitlement reads as a null Value, not as an error.
    EXPECT_TRUE(kIdentity.entitlement("absent").isNull());
}

TEST(CodeSigningIdentityTest, PayloadRoundTripAndBadPayloads) {
    auto back = CodeSigningIdentity::fromPayload(kIdentity.payload());
    ASSERT_TRUE(back) << back.error().description();
    EXPECT_EQ(*back, kIdentity);

    struct Case {
        const char* name;
        Value payload;
    };
    // The identifier cases still carry a dictionary under Entitlements, and the entitlement cases
    // a usable identifier, so each refusal has a single cause.
    const Case cases[] = {
        {"not a dictionary", Array{}},
        {"no identifier", Dictionary{{"Entitlements", Dictionary{}}}},
        {"empty identifier", Dictionary{{"Identifier", ""}, {"Entitlements", Dictionary{}}}},
        {"identifier not a string", Dictionary{{"Identifier", 7}, {"Entitlements", Dictionary{}}}},
        {"no entitlements", Dictionary{{"Identifier", "a"}}},
        {"entitlements not a dictionary",
         Dictionary{{"Identifier", "a"}, {"Entitlements", Array{}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(CodeSigningIdentity::fromPayload(c.payload));
    }
}

} // namespace
} // namespace platform::codesign
