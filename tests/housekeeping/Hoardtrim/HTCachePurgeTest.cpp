// The purge loop over a registry of the test's own, on a device root of its own.
#include "housekeeping/Hoardtrim/HTCachePurge.h"

#include "housekeeping/Hoardtrim/HTRegistry.h"
#include "housekeeping/Hoardtrim/OperationState.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/workspace/RNKeys.h"
#include "tests/housekeeping/Hoardtrim/HTTestFiles.h"
#include "tests/support/TempDir.h"

#include <functional>
#include <gtest/gtest.h>

namespace hoardtrim {
namespace {

namespace rec = platform::workspace::record;
using platform::Dictionary;

// Apps by identifier and data container; `enumerated` runs each time the apps are listed.
class TestRegistry : public HTRegistry {
public:
    std::vector<std::pair<std::string, std::string>> apps;
    std::function<void()> enumerated;

    std::vector<HTBundleRecord> bundlesOfType(int64_t type) override {
        if (enumerated)
            enumerated();
        std::vector<HTBundleRecord> out;
        if (type == 1)
            for (const auto& [id, container] : apps)
                out.emplace_back(std::make_shared<platform::workspace::RNApplicationProxy>(
                    Dictionary{{rec::bundleIdentifier, id},
                               {rec::applicationIdentifier, id},
                               {rec::dataContainerURL, container}}));
        return out;
    }
    std::optional<std::map<std::string, std::string>>
    containingBundleIdentifiersForPlugInBundleIdentifiers(const std::vector<std::string>&,
                                                          platform::Error*) override {
        return std::map<std::string, std::string>{};
    }
};

class HTCachePurgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::createFreshDeviceRoot(tmp_.file("root")));
        platform::setDeviceRoot(tmp_.file("root"));
    }
    std::string container(const std::string& id) {
        const std::string path = platform::DevicePath("/private/var/mobile/Containers/Data/" + id);
        registry_.apps.emplace_back(id, path);
        return path;
    }

    testsupport::TempDir tmp_{"hoardtrim-purge"};
    TestRegistry registry_;
    OperationState state_;
};

TEST_F(HTCachePurgeTest, ACancelTakesEffectAfterTheEntryBeingEmptied) {
    const std::string small = container("com.test.small") + "/Library/Caches";
    const std::string large = container("com.test.large") + "/Library/Caches";
    hoardtrimtest::fillCaches(small, 4096);
    hoardtrimtest::fillCaches(large, 8192);
    const uint64_t total = hoardtrimtest::allocated(small + "/file-0") +
                           hoardtrimtest::allocated(large + "/file-0") +
                           hoardtrimtest::allocated(large + "/file-1");
    ASSERT_TRUE(state_.begin());
    // The cancel comes while the purge runs, before its first entry is done.
    registry_.enumerated = [this] { state_.cancel(); };

    uint64_t purgeable = 0, deleted = 0;
    purgeAppContainerCaches(registry_, UINT64_MAX, state_, &purgeable, &deleted);

    EXPECT_EQ(purgeable, total);
    EXPECT_EQ(hoardtrimtest::entriesIn(small), 0u);
    EXPECT_EQ(hoardtrimtest::entriesIn(large), 2u);
    EXPECT_GT(deleted, 0u);
    EXPECT_FALSE(state_.cancelled()) << "the purge took the cancel";
}

} // namespace
} // namespace hoardtrim
