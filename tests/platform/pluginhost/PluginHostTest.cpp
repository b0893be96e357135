// Loading a bundle: what the host says when the file or its entry point is missing.
#include "platform/pluginhost/PluginHost.h"

#include <gtest/gtest.h>

namespace {

using platform::pluginhost::PluginHost;

TEST(PluginHostTest, AMissingBundleOrEntryPointIsAnError) {
    const struct {
        std::string path;
        std::string principal;
        int64_t code;
    } cases[] = {
        {"/nonexistent/Bundle.so", "QSTObserverBundle", 1},
        {ROSTERSENTRY_BUNDLE, "NoSuchPrincipal", 2},
    };
    for (const auto& c : cases) {
        auto loaded = PluginHost::load(c.path, c.principal);
        ASSERT_FALSE(loaded) << c.path;
        EXPECT_EQ(loaded.error().code(), c.code) << loaded.error().localizedDescription();
    }
}

TEST(PluginHostTest, TheEntryPointGetsTheHostObject) {
    int hostObject = 0;
    auto loaded = PluginHost::load(ARGUMENT_ENTRY_MODULE, "ArgumentTaker", &hostObject);
    ASSERT_TRUE(loaded) << loaded.error().localizedDescription();
    EXPECT_EQ(loaded->principal(), &hostObject);

    const struct {
        const char* name;
        std::string principal;
        void* argument;
        int64_t code;
    } cases[] = {
        {"declined", "ArgumentTaker", nullptr, 3},
        {"no such entry point", "NoSuchTaker", &hostObject, 2},
    };
    for (const auto& c : cases) {
        auto failed = PluginHost::load(ARGUMENT_ENTRY_MODULE, c.principal, c.argument);
        ASSERT_FALSE(failed) << c.name;
        EXPECT_EQ(failed.error().code(), c.code) << c.name;
    }
}

} // namespace
