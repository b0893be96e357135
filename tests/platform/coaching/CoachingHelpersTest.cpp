// The coaching library's helpers: goal-type conversions, the UTC-to-local shift of definition
// end dates, definitions and badges read from fixture files, and the scriptable answers.
#include "platform/coaching/RGActivityBulletinContentLocalizer.h"
#include "platform/coaching/RGCoachingService.h"
#include "platform/coaching/RGDailyGoalProgressGoalRecommender.h"
#include "platform/coaching/RGGoalTypeConversions.h"
#include "platform/coaching/VGTypicalDayActivityModel.h"
#include "platform/coaching/VGUIAchievementBadgeCache.h"
#include "platform/coaching/VGUIAddressBook.h"
#include "platform/coaching/VTAchievementDefinitionLoader.h"
#include "platform/coaching/VTCalendarShift.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/health/VTHealthStore.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using platform::Date;
using platform::Dictionary;
using platform::JXTimeZone;

TEST(CoachingHelpersTest, GoalTypesConvertBetweenArraysBitFieldsAndNames) {
    struct Case {
        uint64_t bits;
        std::vector<uint64_t> types;
    };
    for (const Case& c :
         {Case{0, {}}, Case{0b1, {1}}, Case{0b110, {2, 3}}, Case{0b1111, {1, 2, 3, 4}}}) {
        EXPECT_EQ(RGGoalTypeArrayFromBitfield(c.bits), c.types) << c.bits;
        EXPECT_EQ(RGGoalTypeBitfieldFromArray(c.types), c.bits) << c.bits;
    }
    // Bits and types past the four rings' are dropped.
    EXPECT_EQ(RGGoalTypeArrayFromBitfield(0b110001), (std::vector<uint64_t>{1}));
    EXPECT_EQ(RGGoalTypeBitfieldFromArray({0, 2, 5}), 0b10u);

    const std::pair<const char*, uint64_t> names[] = {{"move", 1}, {"Exercise", 2}, {"STAND", 3},
                                                      {"all", 4},  {"steps", 0},    {"", 0}};
    for (const auto& [name, type] : names)
        EXPECT_EQ(VTDailyGoalTypeFromString(name), type) << name;
}

TEST(CoachingHelpersTest, ADefinitionsUtcEndIsTheSameWallClockTimeLocally) {
    const double hour = 3600;
    const Date marchFirstUtc(59 * 86400.0); // 2001-03-01 00:00 UTC
    struct Case {
        const char* zone;
        double shiftHours; // local wall clock = UTC wall clock
    };
    for (const Case& c : {Case{"GMT", 0}, Case{"America/New_York", 5},
                          Case{"Asia/Kathmandu", -5.75}, Case{"Pacific/Kiritimati", -14}}) {
        auto zone = JXTimeZone::timeZoneWithName(c.zone);
        ASSERT_TRUE(zone) << c.zone;
        EXPECT_EQ(VTDateByShiftingFromUTCToLocal(marchFirstUtc, *zone).secondsSinceReference(),
                  marchFirstUtc.secondsSinceReference() + c.shiftHours * hour)
            << c.zone;
    }
}

class CoachingFixtureFilesTest : public ::testing::Test {
protected:
    void SetUp() override { platform::setDeviceRoot(root_.path()); }
    void TearDown() override { RGCoachingService::shared().setFixtures({}); }

    void writeDefinitions(const Dictionary& definitions) {
        const auto path = platform::DevicePath(kVTAchievementDefinitionsDevicePath);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(platform::writePropertyListFile(path, platform::Value(definitions),
                                                    platform::PropertyListFormat::Xml)
                        .ok());
    }

    testsupport::TempDir root_;
};

TEST_F(CoachingFixtureFilesTest, DefinitionsAndBadgesComeFromTheDevicesFiles) {
    auto& loader = _VTAchievementDefinitionLoader::sharedLoader();
    EXPECT_FALSE(loader.achievementDefinitionForIdentifier("Challenge"));
    writeDefinitions({{"Challenge", Dictionary{{"localizedTitle", "March Challenge"},
                                               {"availableEndDateUTC", Date(1000)},
                                               {"isWorkoutAchievement", true}}},
                      {"Plain", Dictionary{}},
                      {"Broken", "not a dictionary"}});
    auto challenge = loader.achievementDefinitionForIdentifier("Challenge");
    ASSERT_TRUE(challenge);
    EXPECT_EQ(challenge->availableEndDateUTC, Date(1000));
    EXPECT_TRUE(challenge->isWorkoutAchievement);
    auto plain = loader.achievementDefinitionForIdentifier("Plain");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->availableEndDateUTC, std::nullopt);
    EXPECT_FALSE(loader.achievementDefinitionForIdentifier("Broken"));

    auto earned =
        _VTAchievement::achievementWithDefinitionIdentifier("Challenge", Date(2000), 4, 0);
    EXPECT_EQ(earned.localizedTitle(), "March Challenge");
    EXPECT_EQ(_VTAchievement::achievementWithDefinitionIdentifier("Unknown", Date(0), 1, 0)
                  .localizedTitle(),
              "Unknown");
    const std::string badge = VGUIAchievementBadgeCache::badgeModelPathForAchievement(earned);
    EXPECT_EQ(platform::devicePathOf(badge),
              std::string(kVGUIBadgeModelsDevicePath) + "/Challenge.badge");
}

TEST_F(CoachingFixtureFilesTest, TheLibrarysAnswersAreItsFixtures) {
    const VTActivitySummary summary;
    const VGActivitySettingsController settings(VTHealthStore::vgui_sharedHealthStoreForSpindra());
    VGTypicalDayActivityModel model(Date(0), Date(86400), {});
    // Unscripted: move, no walk, no streak, no name, texts.
    EXPECT_EQ(
        RGDailyGoalProgressGoalRecommender::recommendGoalFromActivitySummary(summary, {}, Date(0)),
        1u);
    EXPECT_FALSE(model.shouldSuggestWalkWithActivitySettingsController(settings));
    EXPECT_EQ(model.briskWalkTimeToCompleteMoveGoalWithAcitivitySettingsController(settings), 0);
    EXPECT_EQ(VGUICopyUserFirstNameFromAddressBook(), std::nullopt);
    EXPECT_EQ(RGActivityBulletinContentLocalizer::localizedTitleForGoalsCompleted({1, 2}, true),
              "title.completed goals=1,2 wheelchair=1");

    RGCoachingService::shared().setFixtures({{"recommendedGoalType", int64_t(3)},
                                             {"shouldSuggestWalk", true},
                                             {"briskWalkSecondsToCompleteMoveGoal", 610.0},
                                             {"willCompletingMoveRingEarnStreakAchievement", true},
                                             {"firstName", "Robin"},
                                             {"localizerAnswersNil", true}});
    EXPECT_EQ(
        RGDailyGoalProgressGoalRecommender::recommendGoalFromActivitySummary(summary, {}, Date(0)),
        3u);
    EXPECT_TRUE(model.shouldSuggestWalkWithActivitySettingsController(settings));
    EXPECT_EQ(model.briskWalkTimeToCompleteMoveGoalWithAcitivitySettingsController(settings),
              610.0);
    EXPECT_TRUE(model.willCompletingMoveRingEarnStreakAchievement());
    EXPECT_EQ(VGUICopyUserFirstNameFromAddressBook(), "Robin");
    EXPECT_EQ(RGActivityBulletinContentLocalizer::localizedTitleForFirstPeekcardType(2),
              std::nullopt);
}

} // namespace
