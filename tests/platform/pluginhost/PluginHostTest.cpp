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

} // namespace
