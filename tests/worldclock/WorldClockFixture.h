#pragma once

#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/kronlet/WorldClockPreferences.h"
#include "platform/prefs/Preferences.h"
#include "tests/platform/hourkit/HourkitFixture.h"
#include "tests/platform/kronlet/CityFixture.h"
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <vector>

// A restored root with the test cities, on a manual clock at noon UTC in the UTC zone.
class WorldClockFixture : public HourkitFixture {
protected:
    void SetUp() override {
        ::unsetenv("VELBIN_USER");
        ASSERT_TRUE(platform::createFreshDeviceRoot(root));
        platform::setDeviceRoot(root);
        ASSERT_TRUE(cityfixture::install(root, platform::Value(cityfixture::database())));
        use("UTC");
        setWall(kNoonUTC);
    }
    // The wearer's list as the Clock app leaves it; `added` false: never set up.
    void setList(const std::vector<int>& ids, bool added = true) {
        ASSERT_TRUE(platform::kronlet::WorldClockPreferences::write(ids));
        platform::prefs::setAppValue(platform::kronlet::kDefaultCityAddedKey,
                                     platform::Value(added), platform::kronlet::kKronletDomain);
        ASSERT_TRUE(platform::prefs::appSynchronize(platform::kronlet::kKronletDomain));
    }
    static void drainMain() {
        platform::dispatch::runMainUntil([] { return false; }, platform::Clock::now());
    }

    testsupport::TempDir dir{"worldclock"};
    std::string root = dir.path() + "/watch";
};
