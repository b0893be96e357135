#include "CityFixture.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/kronlet/KTCityDatabaseInstall.h"
#include "platform/kronlet/WorldClockCity.h"
#include "tests/support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace platform;
using namespace platform::kronlet;

namespace {

TEST(CityDatabaseTest, BadEntriesAreSkippedAndTheRestLoads) {
    const struct {
        const char* name;
        Value entry;
    } bad[] = {
        {"not a dictionary", Value(std::string("Kolkata"))},
        {"id a string", Dictionary{{"id", Value(std::string("1"))},
                                   {"name", Value(std::string("x"))},
                                   {"zone", Value(std::string("UTC"))}}},
        {"id zero", cityfixture::city(0, "Zero", "UTC", 0, 0)},
        {"name a number", Dictionary{{"id", Value(int64_t(40))},
                                     {"name", Value(int64_t(3))},
                                     {"zone", Value(std::string("UTC"))}}},
        {"unknown zone", cityfixture::city(41, "Atlantis", "Atlantic/Atlantis", 30, -30)},
        {"latitude out of range", cityfixture::city(42, "Over", "UTC", 90.5, 0)},
        {"longitude out of range", cityfixture::city(43, "Past", "UTC", 0, -181)},
        {"latitude alone", Dictionary{{"id", Value(int64_t(44))},
                                      {"name", Value(std::string("Half"))},
                                      {"zone", Value(std::string("UTC"))},
                                      {"latitude", Value(10.0)}}},
        {"longitude a string", Dictionary{{"id", Value(int64_t(45))},
                                          {"name", Value(std::string("Text"))},
                                          {"zone", Value(std::string("UTC"))},
                                          {"latitude", Value(10.0)},
                                          {"longitude", Value(std::string("east"))}}},
        {"id listed before", cityfixture::city(1, "Again", "UTC", 0, 0)},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        Array list = {cityfixture::city(1, "Kolkata", "Asia/Kolkata", 22.5, 88.3), b.entry,
                      cityfixture::city(2, "Kathmandu", "Asia/Kathmandu", 27.7, 85.3)};
        const KTCityDatabase db = KTCityDatabase::fromPropertyList(Value(list));
        EXPECT_EQ(db.size(), 2u);
        ASSERT_TRUE(db.entryForIdentifier(1));
        EXPECT_EQ(db.entryForIdentifier(1)->name, "Kolkata");
        EXPECT_TRUE(db.entryForIdentifier(2));
    }
    EXPECT_EQ(KTCityDatabase::fromPropertyList(Value(Dictionary{})).size(), 0u);
}

TEST(CityDatabaseTest, TheRestoredDatabaseLoadsWholeAndFollowsItsFile) {
    testsupport::TempDir dir("kronlet");
    const std::string root = dir.path() + "/watch";
    ASSERT_TRUE(createFreshDeviceRoot(root));
    setDeviceRoot(root);
    EXPECT_FALSE(WorldClockCity::initWithKTCityIdentifier(1)); // no database yet
    ASSERT_TRUE(installCityDatabase(root));
    EXPECT_EQ(KTCityDatabase::current()->size(), 25u);
    auto city = WorldClockCity::initWithKTCityIdentifier(9);
    ASSERT_TRUE(city);
    EXPECT_EQ(city->timeZone(), "Asia/Kathmandu");

    // A file that is no property list at all: no city, no crash.
    std::ofstream(root + kKTCityDatabasePath, std::ios::trunc) << "<plist><array><dict>";
    EXPECT_EQ(KTCityDatabase::current()->size(), 0u);
}

} // namespace
