#include "CityFixture.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/kronlet/WorldClockManager.h"
#include "platform/notify/BQNotificationCenter.h"
#include "platform/prefs/Preferences.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace platform;
using namespace platform::kronlet;

namespace {

std::vector<int> idsOf(const std::vector<std::shared_ptr<WorldClockCity>>& cities) {
    std::vector<int> ids;
    for (const auto& c : cities)
        ids.push_back(c->ktCityId());
    return ids;
}

// A restored root with the test cities and the wearer's list, as the mobile user sees them.
class WorldClockStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("VELBIN_USER");
        ASSERT_TRUE(createFreshDeviceRoot(root));
        setDeviceRoot(root);
        ASSERT_TRUE(cityfixture::install(root, Value(cityfixture::database())));
    }

    testsupport::TempDir dir{"kronlet"};
    std::string root = dir.path() + "/watch";
};

TEST_F(WorldClockStoreTest, LoadsTheWearersListInOrderWithTheCityListedTwice) {
    auto& manager = WorldClockManager::sharedManager();
    ASSERT_TRUE(WorldClockPreferences::write(cityfixture::kWearersList));
    EXPECT_TRUE(manager.checkIfCitiesModified());
    manager.loadCities();
    EXPECT_FALSE(manager.checkIfCitiesModified());
    const auto cities = manager.cities();
    EXPECT_EQ(idsOf(cities), cityfixture::kWearersList);
    EXPECT_TRUE(cities[5]->isEqual(*cities[14]));
    EXPECT_FALSE(cities[5]->isEqual(*cities[4]));

    auto kathmandu = WorldClockCity::initWithKTCityIdentifier(cityfixture::kKathmandu);
    EXPECT_EQ(kathmandu->name(), "Kathmandu");
    EXPECT_EQ(kathmandu->timeZone(), "Asia/Kathmandu");
    ASSERT_TRUE(kathmandu->ktCity());
    EXPECT_EQ(kathmandu->ktCity()->latitude, 27.717f);
    EXPECT_EQ(kathmandu->ktCity()->longitude, 85.324f);
    EXPECT_FALSE(WorldClockCity::initWithKTCityIdentifier(cityfixture::kNowhere)->ktCity());
    EXPECT_FALSE(WorldClockCity::initWithKTCityIdentifier(999));
}

TEST_F(WorldClockStoreTest, UnknownAndMistypedListEntriesAreSkipped) {
    prefs::setAppValue(
        kCityIdentifiersKey,
        Value(Array{Value(int64_t(cityfixture::kTokyo)), Value(std::string("2")),
                    Value(int64_t(999)), Value(int64_t(-3)), Value(int64_t(cityfixture::kLondon))}),
        kKronletDomain);
    ASSERT_TRUE(prefs::appSynchronize(kKronletDomain));
    auto& manager = WorldClockManager::sharedManager();
    manager.loadCities();
    EXPECT_EQ(idsOf(manager.cities()),
              (std::vector<int>{cityfixture::kTokyo, cityfixture::kLondon}));

    prefs::setAppValue(kCityIdentifiersKey, Value(std::string("Tokyo")), kKronletDomain);
    ASSERT_TRUE(prefs::appSynchronize(kKronletDomain));
    EXPECT_TRUE(manager.checkIfCitiesModified());
    manager.loadCities();
    EXPECT_TRUE(manager.cities().empty());
}

TEST_F(WorldClockStoreTest, DefaultCityAddedAbsentOrFalse) {
    const struct {
        const char* name;
        Value stored;
        bool value, exists;
    } cases[] = {
        {"absent", Value(), false, false},
        {"false", Value(false), false, true},
        {"true", Value(true), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prefs::setAppValue(kDefaultCityAddedKey, c.stored, kKronletDomain);
        bool exists = !c.exists;
        EXPECT_EQ(prefs::getAppBooleanValue(kDefaultCityAddedKey, kKronletDomain, &exists),
                  c.value);
        EXPECT_EQ(exists, c.exists);
    }
}

// The list edited by `watch cities` in another process, while this one listens.
class WorldClockStoreAcrossProcesses : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("VELBIN_USER");
        ASSERT_TRUE(cityfixture::install(device.root(), Value(cityfixture::database())));
        ASSERT_TRUE(device.startHub());
        setDeviceRoot(device.root());
    }
    testsupport::Device::RunResult cities(std::vector<std::string> words) {
        words.insert(words.begin(), {"cities", device.root()});
        return device.run(testsupport::builtProgram("tools/watch/watch"), words);
    }

    testsupport::Device device;
};

TEST_F(WorldClockStoreAcrossProcesses, AnEditAndItsNotificationMakeTheListModifiedOnce) {
    auto& manager = WorldClockManager::sharedManager();
    ASSERT_EQ(cities({"set", "10", "9"}).exitCode, 0);
    manager.loadCities();
    ASSERT_FALSE(manager.checkIfCitiesModified());

    std::atomic<int> posts = 0;
    static int observer;
    auto& center = notify::BQNotificationCenterGetProcessWideNotifyCenter();
    notify::BQNotificationCenterAddObserver(
        center, &observer,
        [&](notify::BQNotificationCenter&, const void*, const std::string&, const void*,
            const Dictionary&) { ++posts; },
        kWorldClockPreferencesChangedNotification, nullptr,
        notify::BQNotificationSuspensionBehavior::DeliverImmediately);

    const auto added = cities({"add", "2", "5"});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    EXPECT_EQ(added.out, "cities: 10 9 2 5\n");
    ASSERT_TRUE(testsupport::waitUntil([&] { return posts.load() == 1; }));
    EXPECT_TRUE(manager.checkIfCitiesModified());
    manager.loadCities();
    EXPECT_FALSE(manager.checkIfCitiesModified());
    EXPECT_EQ(idsOf(manager.cities()), (std::vector<int>{10, 9, 2, 5}));

    ASSERT_EQ(cities({"remove", "9"}).exitCode, 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return posts.load() == 2; }));
    manager.loadCities();
    EXPECT_EQ(idsOf(manager.cities()), (std::vector<int>{10, 2, 5}));

    notify::BQNotificationCenterRemoveObserver(center, &observer,
                                               kWorldClockPreferencesChangedNotification, nullptr);
    ASSERT_EQ(cities({"set"}).exitCode, 0);
    EXPECT_TRUE(manager.checkIfCitiesModified());
    EXPECT_EQ(posts.load(), 2);
}

TEST_F(WorldClockStoreAcrossProcesses, TheToolRefusesWhatItCannotSave) {
    const struct {
        std::vector<std::string> words;
        int exitCode;
    } cases[] = {
        {{"add", "999"}, 1},  // no such city
        {{"add"}, 2},         // nothing to add
        {{"rename", "2"}, 2}, // no such action
        {{"set", "two"}, 2},  // not an id
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[0]);
        const auto result = cities(c.words);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_FALSE(result.err.empty());
    }
    EXPECT_TRUE(WorldClockPreferences::read().identifiers.empty());
}

} // namespace
