#include "installhelper/codesigning/ZEEntitlements.h"
#include "platform/foundation/PropertyList.h"
#include "tests/installhelper/ZELogCapture.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;

TEST(ZEEntitlementsTest, BooleanEntitlementsAndWrongTypes) {
    const char* required = "com.velbin.private.security.container-required";
    struct Case {
        const char* name;
        Value entitlements;
        bool containerRequired;
        bool platformApplication;
    } cases[] = {
        {"absent", Dictionary{}, false, false},
        {"no dictionary", Value(), false, false},
        {"a string", Dictionary{{required, "yes"}, {"platform-application", "yes"}}, true, false},
        {"zero", Dictionary{{required, 0}, {"platform-application", 1}}, false, true},
        {"booleans", Dictionary{{required, true}, {"platform-application", false}}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZEHasContainerRequiredEntitlement(c.entitlements), c.containerRequired);
        EXPECT_EQ(ZEHasPlatformApplicationEntitlement(c.entitlements), c.platformApplication);
    }
    Dictionary presence{{"girdwell-profiles", "anything"},
                        {"com.velbin.networking.filtering.configuration", Array{}}};
    EXPECT_TRUE(ZEHasGirdwellProfilesEntitlement(presence));
    EXPECT_TRUE(ZEHasVPNEntitlement(presence));
    EXPECT_FALSE(ZEHasVPNEntitlement(Dictionary{}));
}

TEST(ZEEntitlementsTest, GroupLists) {
    const char* groups = "com.velbin.security.application-groups";
    installhelpertest::ZELogCapture log;
    EXPECT_TRUE(ZECopyApplicationGroupEntitlement(Dictionary{{groups, Array{"a", 2, "b"}}}).isNull());
    EXPECT_TRUE(log.has("Entitlement com.velbin.security.application-groups contains non-string "
                        "values; ignoring.",
                        3));
    EXPECT_TRUE(ZECopyApplicationGroupEntitlement(Dictionary{{groups, 3}}).isNull());
    EXPECT_TRUE(log.has("does not contain supported types; ignoring.", 3));
    EXPECT_EQ(ZECopyApplicationGroupEntitlement(Dictionary{{groups, "group.g"}}), Value(Array{"group.g"}));
    EXPECT_EQ(ZECopyApplicationGroupEntitlement(Dictionary{{groups, Array{"group.g", "group.g"}}}),
              Value(Array{"group.g"}));
    Value two = ZECopyApplicationGroupEntitlement(Dictionary{{groups, Array{"b", "a", "b"}}});
    ASSERT_TRUE(two.isArray());
    EXPECT_EQ(two.asArray().size(), 2u);
    EXPECT_TRUE(ZEHasAnyApplicationGroupEntitlements(Dictionary{{groups, Array{}}}));
    EXPECT_FALSE(ZEHasAnyApplicationGroupEntitlements(Dictionary{}));

    Dictionary fallback{{"com.velbin.security.system-groups", Array{}},
                        {"com.velbin.security.system-group-containers", Array{"systemgroup.x"}}};
    EXPECT_EQ(ZECopySystemGroupEntitlement(fallback), Value(Array{"systemgroup.x"}));
    fallback["com.velbin.security.system-groups"] = Array{"systemgroup.y"};
    EXPECT_EQ(ZECopySystemGroupEntitlement(fallback), Value(Array{"systemgroup.y"}));
    EXPECT_FALSE(ZEHasAnySystemGroupEntitlements(Dictionary{}));
}

TEST(ZEEntitlementsTest, OtherCopies) {
    Dictionary e{{"application-identifier", "TEAM.com.example"},
                 {"previous-application-identifiers", "OLD.com.example"},
                 {"keychain-access-groups", Array{"TEAM.shared", 4}}};
    EXPECT_EQ(ZECopyApplicationIdentifierEntitlement(e), Value("TEAM.com.example"));
    EXPECT_EQ(ZECopyPreviousApplicationIdentifiersEntitlement(e), Value(Array{"OLD.com.example"}));
    EXPECT_TRUE(ZECopyKeychainAccessGroupEntitlement(e).isNull());
    e["keychain-access-groups"] = Array{"TEAM.shared"};
    EXPECT_EQ(ZECopyKeychainAccessGroupEntitlement(e), Value(Array{"TEAM.shared"}));
    e["application-identifier"] = 5;
    EXPECT_TRUE(ZECopyApplicationIdentifierEntitlement(e).isNull());

    testsupport::TempDir dir("placeholder");
    auto bundle = platform::fs::FileURL::fileURLWithPath(dir.path(), true);
    EXPECT_TRUE(ZECopyPlaceholderEntitlements(bundle).isNull());
    ASSERT_TRUE(platform::writePropertyListFile(dir.file("PlaceholderEntitlements.plist"), Array{},
                                                platform::PropertyListFormat::Xml));
    EXPECT_TRUE(ZECopyPlaceholderEntitlements(bundle).isNull());
    ASSERT_TRUE(platform::writePropertyListFile(dir.file("PlaceholderEntitlements.plist"),
                                                Dictionary{{"a", true}}, platform::PropertyListFormat::Xml));
    EXPECT_EQ(ZECopyPlaceholderEntitlements(bundle), Value(Dictionary{{"a", true}}));
}

} // namespace
