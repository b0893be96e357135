#include "platform/migration/KQEnvironment.h"

#include "platform/devinfo/DeviceInformation.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/foundation/PropertyList.h"
#include "platform/migration/KQLastMigrationResults.h"
#include "platform/prefs/Preferences.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using platform::migration::KQEnvironment;
namespace pm = platform::migration;

class KQEnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::createFreshDeviceRoot(root_).ok());
        platform::setDeviceRoot(root_);
    }
    void TearDown() override { platform::devinfo::resetAnswersForTesting(); }

    std::string contextPath() const { return platform::DevicePath(pm::kKQMigrationContextPath); }

    testsupport::TempDir dir_{"environment"};
    std::string root_ = dir_.file("root");
    KQEnvironment& environment_ = KQEnvironment::sharedInstance();
};

TEST_F(KQEnvironmentTest, PreferencesAreSavedInRootsDomain) {
    ASSERT_TRUE(environment_.setLastBuildVersionPref("21R5"));
    ASSERT_TRUE(environment_.setLastMigrationResultsPref(
        kqlmr_lastMigrationResultsWithSuccess(true, std::string("21R5"))));
    auto saved = platform::readPropertyListFile(platform::prefs::preferencesFilePath(
        pm::kKQMigrationPreferencesDomain, platform::prefs::kRootUser));
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved->asDictionary().at(pm::kKQLastBuildVersionKey).asString(), "21R5");

    EXPECT_EQ(environment_.lastBuildVersionPref(), "21R5");
    platform::Value results = environment_.lastMigrationResultsPref();
    EXPECT_TRUE(kqlmr_success(results));
    EXPECT_EQ(kqlmr_buildVersion(results), "21R5");
    ASSERT_TRUE(environment_.setLastBuildVersionPref(std::nullopt));
    EXPECT_EQ(environment_.lastBuildVersionPref(), std::nullopt);

    // Both at once, as a run ends, reach the file; clearing both leaves neither.
    ASSERT_TRUE(environment_.setLastMigrationPrefs(
        "21R6", kqlmr_lastMigrationResultsWithSuccess(false, std::string("21R6"))));
    saved = platform::readPropertyListFile(platform::prefs::preferencesFilePath(
        pm::kKQMigrationPreferencesDomain, platform::prefs::kRootUser));
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved->asDictionary().at(pm::kKQLastBuildVersionKey).asString(), "21R6");
    EXPECT_FALSE(kqlmr_success(saved->asDictionary().at(pm::kKQLastMigrationResultsKey)));
    ASSERT_TRUE(environment_.setLastMigrationPrefs(std::nullopt, platform::Value()));
    saved = platform::readPropertyListFile(platform::prefs::preferencesFilePath(
        pm::kKQMigrationPreferencesDomain, platform::prefs::kRootUser));
    ASSERT_TRUE(saved.ok());
    EXPECT_FALSE(saved->asDictionary().count(pm::kKQLastBuildVersionKey));
    EXPECT_FALSE(saved->asDictionary().count(pm::kKQLastMigrationResultsKey));
}

TEST_F(KQEnvironmentTest, LastResultsOfAnyShapeReadSafely) {
    struct Case {
        const char* name;
        platform::Value results;
        bool success;
        std::optional<std::string> build;
    };
    const Case cases[] = {
        {"none", platform::Value(), false, std::nullopt},
        {"not a dictionary", platform::Value("yes"), false, std::nullopt},
        {"success as a number", platform::Dictionary{{"Success", 1}, {"BuildVersion", 7}}, false,
         std::nullopt},
        {"failure without a build", kqlmr_lastMigrationResultsWithSuccess(false, std::nullopt),
         false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kqlmr_success(c.results), c.success);
        EXPECT_EQ(kqlmr_buildVersion(c.results), c.build);
    }
}

TEST_F(KQEnvironmentTest, BuildVersionIsTheDeviceAnswerComparedAsItIs) {
    platform::devinfo::setAnswerForTesting("BuildVersion", "21R5");
    EXPECT_EQ(environment_.buildVersion(), "21R5");
    EXPECT_TRUE(KQEnvironment::isBuildVersionEqualToBuildVersion("21R5", "21R5"));
    EXPECT_FALSE(KQEnvironment::isBuildVersionEqualToBuildVersion("21R5", "21r5"));
    EXPECT_FALSE(KQEnvironment::isBuildVersionEqualToBuildVersion("21R5", std::nullopt));
    platform::devinfo::setAnswerForTesting("BuildVersion", 21);
    EXPECT_EQ(environment_.buildVersion(), std::nullopt);
}

TEST_F(KQEnvironmentTest, TheContextIsADictionaryFileOrNothing) {
    std::filesystem::create_directories(std::filesystem::path(contextPath()).parent_path());
    EXPECT_EQ(environment_.context(), std::nullopt);

    platform::Dictionary context{{"DidRestoreFromBackup", true}};
    ASSERT_TRUE(platform::writePropertyListFile(contextPath(), context,
                                                platform::PropertyListFormat::Binary)
                    .ok());
    EXPECT_EQ(environment_.context(), context);

    std::ofstream(contextPath()) << "bplist00 broken";
    EXPECT_EQ(environment_.context(), std::nullopt);

    std::filesystem::remove(contextPath());
    std::filesystem::create_symlink(dir_.file("elsewhere.plist"), contextPath());
    ASSERT_TRUE(platform::writePropertyListFile(dir_.file("elsewhere.plist"), context,
                                                platform::PropertyListFormat::Binary)
                    .ok());
    EXPECT_EQ(environment_.context(), std::nullopt);

    environment_.clearContext();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(contextPath())));
}

} // namespace
