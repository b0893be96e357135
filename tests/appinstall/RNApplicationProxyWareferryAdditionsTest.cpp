// The conduit's two questions about a registry app.
#include "appinstall/RNApplicationProxyWareferryAdditions.h"

#include <gtest/gtest.h>

namespace {

using platform::Array;
using platform::Dictionary;
using platform::workspace::RNApplicationProxy;

TEST(RNApplicationProxyWareferryAdditionsTest, EveryTypeButUserIsBuiltIn) {
    struct Case {
        Dictionary record;
        bool builtIn;
    } cases[] = {
        {{{"applicationType", "User"}}, false},
        {{{"applicationType", "System"}}, true},
        {{{"applicationType", "Internal"}}, true},
        {{{"applicationType", "Something else"}}, true},
        {{}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(appinstall::isBuiltIn(RNApplicationProxy(c.record)), c.builtIn) << platform::Value(c.record).description();
}

TEST(RNApplicationProxyWareferryAdditionsTest, TheWatchExtensionIsTheFirstPlugInOfItsProtocol) {
    RNApplicationProxy two(Dictionary{{"addonkitPlugins",
                                       Array{Dictionary{{"bundleIdentifier", "a"}, {"protocol", "com.velbin.widget"}},
                                             Dictionary{{"bundleIdentifier", "b"}, {"protocol", "com.velbin.dialkit"}},
                                             Dictionary{{"bundleIdentifier", "c"}, {"protocol", "com.velbin.dialkit"}}}}});
    auto extension = appinstall::dialkitExtension(two);
    ASSERT_TRUE(extension);
    EXPECT_EQ(extension->bundleIdentifier(), std::optional<std::string>("b"));
    RNApplicationProxy none(Dictionary{{"addonkitPlugins", Array{Dictionary{{"protocol", "com.velbin.widget"}}}}});
    EXPECT_FALSE(appinstall::dialkitExtension(none));
    EXPECT_FALSE(appinstall::dialkitExtension(RNApplicationProxy(Dictionary{})));
}

} // namespace
