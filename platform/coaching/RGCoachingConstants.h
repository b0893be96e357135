/*
 * Holds the strings that name subsections, submanagers, dictionary keys, events, notifications and
 * triggers. The values are what gets compared and stored, so changing one breaks the match with
 * anything that holds the old text, while renaming a constant does not. They are C strings:
 * comparing two with == compares pointers, so one side should be a std::string. As inline
 * constants they can be included in many source files without duplicate definitions.
 */
#pragma once

// The health services library's names, the same on both sides of every call: subsections of the
// activity bulletin section, coaching submanagers, request and response user-info keys, event
// identifiers, bulletin-context keys, notifications and the library's UI-trigger names.

inline constexpr const char* kRGFirstPeekcardSubsectionIdentifier = "RGFirstPeekcardSubsection";
inline constexpr const char* kRGAchievementSubsectionIdentifier = "RGAchievementSubsection";
inline constexpr const char* kRGAchievementDefinitionSubsectionIdentifier =
    "RGAchievementDefinitionSubsection";
inline constexpr const char* kRGDailyGoalProgressSubsectionIdentifier =
    "RGDailyGoalProgressSubsection";
inline constexpr const char* kRGDailyGoalCompletionSubsectionIdentifier =
    "RGDailyGoalCompletionSubsection";

// These share their stems with the subsections above but are different strings:
// "RGAchievementSubsection" against "RGAchievementCoachingManager". One cannot stand in for the
// other.
inline constexpr const char* kRGFirstPeekcardCoachingManagerIdentifier =
    "RGFirstPeekcardCoachingManager";
inline constexpr const char* kRGAchievementCoachingManagerIdentifier =
    "RGAchievementCoachingManager";
inline constexpr const char* kRGAchievementDefinitionCoachingManagerIdentifier =
    "RGAchievementDefinitionCoachingManager";
inline constexpr const char* kRGDailyGoalProgressCoachingManagerIdentifier =
    "RGDailyGoalProgressCoachingManager";
inline constexpr const char* kRGDailyGoalCompletionCoachingManagerIdentifier =
    "RGDailyGoalCompletionCoachingManager";

// The values are not always the constant's name cut short: this one is "AchievementData", so look
// up the string itself when reading a dumped dictionary.
inline constexpr const char* kRGCoachingAlertRequestAchievementUserInfoKey = "AchievementData";
inline constexpr const char* kRGCoachingAlertRequestActivitySummaryDataUserInfoKey =
    "ActivitySummaryData";
inline constexpr const char* kRGCoachingAlertRequestExtendedTitleUserInfoKey = "ExtendedTitle";
inline constexpr const char* kRGCoachingAlertRequestFirstPeekcardTypeUserInfoKey =
    "FirstPeekcardType";
inline constexpr const char* kRGCoachingAlertRequestFirstPeekcardWorkoutUserInfoKey =
    "FirstPeekcardWorkout";
inline constexpr const char* kRGCoachingAlertRequestFirstWristOnDateTodayInfoKey =
    "FirstWristOnDateToday";
inline constexpr const char* kRGCoachingAlertRequestGoalTypesUserInfoKey = "GoalTypes";
inline constexpr const char* kRGCoachingAlertRequestGraphDataUserInfoKey = "GraphData";
inline constexpr const char* kRGCoachingAlertRequestIntroMovieURLUserInfoKey = "IntroMovieURL";
inline constexpr const char* kRGCoachingAlertRequestLowerTextUserInfoKey = "LowerText";
inline constexpr const char*
    kRGCoachingAlertRequestMorningUpdateAverageValueAtThisPointUserInfoKey =
        "MorningUpdateAverageValueAtThisPoint";
inline constexpr const char* kRGCoachingAlertRequestProgressEventIdentifierUserInfoKey =
    "ProgressEventIdentifier";
inline constexpr const char* kRGCoachingAlertRequestWeeklySummaryInfoUserInfoKey =
    "WeeklySummaryInfo";
inline constexpr const char* kRGCoachingAlertRequestWeeklySummaryRecommendedGoalUserInfoKey =
    "WeeklySummaryRecommendedGoal";
// The "Response" in the value keeps it apart from the request's "GoalTypes", so both can sit in
// one dictionary without overwriting each other.
inline constexpr const char* kRGCoachingAlertResponseGoalTypesUserInfoKey = "ResponseGoalTypes";

// Event identifiers are values, not keys. Passed to the bulletin localizer, this one shows up in
// the text as "event=MorningUpdate".
inline constexpr const char* kRGCoachingProgressMorningUpdateEventIdentifier = "MorningUpdate";
inline constexpr const char* kRGCoachingProgressEveningUpdateEventIdentifier = "EveningUpdate";
inline constexpr const char* kRGCoachingProgressAlmostThereEventIdentifier = "AlmostThere";

inline constexpr const char* kVTSubsectionIdentifierBulletinContextKey = "SubsectionIdentifier";
inline constexpr const char* kRGBulletinContextAllowKnurlUserFeedbackKey = "AllowKnurlUserFeedback";

inline constexpr const char* kRGCoachingResponseNotification = "RGCoachingResponseNotification";
inline constexpr const char* kRGCoachingResponseInfoAlertActionKey = "AlertAction";

inline constexpr const char* RGAlertProviderUITriggerNameHeartRateStationaryDiscordance =
    "com.velbin.Ringlore.Trigger.HeartRateStationaryDiscordance";
// The trigger name above is a prefix of this one, so match the whole string; a prefix test would
// take this for the trigger without data.
inline constexpr const char* RGAlertProviderUITriggerNameHeartRateStationaryDiscordanceWithData =
    "com.velbin.Ringlore.Trigger.HeartRateStationaryDiscordanceWithData";
