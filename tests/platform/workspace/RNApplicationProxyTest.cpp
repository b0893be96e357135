// What a proxy answers from its record: the Info.plist values by type, and the types an app
// declares by extension and by conformance.
#include "platform/workspace/RNApplicationProxy.h"
#include "platform/workspace/RNKeys.h"

#include <gtest/gtest.h>

namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;
using platform::workspace::RNApplicationProxy;
namespace rec = platform::workspace::record;

RNApplicationProxy photoViewer() {
    Dictionary type{{"RNTypeIdentifier", "com.example.raw"},
                    {"RNTypeConformsTo", Array{Value("public.image"), Value("public.data")}},
                    {"RNTypeExtensions", Array{Value("raw"), Value("cr")}}};
    Dictionary info{{"BQBundleName", "Viewer"},
                    {"ViewerLevel", int64_t(3)},
                    {"RNTypeDeclarations", Array{Value(type), Value("not a declaration")}}};
    Dictionary plugin{{rec::bundleIdentifier, "com.example.viewer.ext"},
                      {rec::protocol, "com.velbin.dialkit"},
                      {rec::groupContainerURLs, Dictionary{{"group.a", "/a"}, {"group.b", int64_t(1)}}}};
    return RNApplicationProxy(Dictionary{{rec::bundleIdentifier, "com.example.viewer"},
                                         {rec::infoDictionary, info},
                                         {rec::addonkitPlugins, Array{Value(plugin), Value(int64_t(7))}},
                                         {rec::appState, Dictionary{{rec::isValid, true}}}});
}

TEST(RNApplicationProxyTest, InfoDictionaryValuesAreAnsweredOnlyAsTheirType) {
    RNApplicationProxy proxy = photoViewer();
    ASSERT_NE(proxy.objectForInfoDictionaryKey<std::string>("BQBundleName"), nullptr);
    EXPECT_EQ(*proxy.objectForInfoDictionaryKey<std::string>("BQBundleName"), "Viewer");
    EXPECT_EQ(proxy.objectForInfoDictionaryKey<std::string>("ViewerLevel"), nullptr);
    EXPECT_EQ(proxy.objectForInfoDictionaryKey("Missing"), nullptr);
}

TEST(RNApplicationProxyTest, DeclaredTypesByExtensionAndConformance) {
    RNApplicationProxy proxy = photoViewer();
    EXPECT_EQ(proxy.typesForExtension("raw"), std::vector<std::string>{"com.example.raw"});
    EXPECT_TRUE(proxy.typesForExtension("png").empty());
    EXPECT_TRUE(proxy.declaresTypeConformingTo("public.image"));
    EXPECT_TRUE(proxy.declaresTypeConformingTo("com.example.raw"));
    EXPECT_FALSE(proxy.declaresTypeConformingTo("public.movie"));
}

TEST(RNApplicationProxyTest, MalformedPartsOfARecordCountAsAbsent) {
    RNApplicationProxy proxy = photoViewer();
    auto plugins = proxy.addonkitPlugins();
    ASSERT_EQ(plugins.size(), 1u);
    EXPECT_EQ(plugins.front()->groupContainerURLs(), (std::map<std::string, std::string>{{"group.a", "/a"}}));
    EXPECT_TRUE(proxy.appState().isValid);
    EXPECT_FALSE(proxy.isInstalled());
    EXPECT_FALSE(proxy.dialkitVersion());
    EXPECT_TRUE(RNApplicationProxy(Dictionary{{rec::counterpartIdentifiers, "x"}}).counterpartIdentifiers().empty());
}

} // namespace
