/*
 * Builds the bulletin that tells the wearer how far off a daily goal is, and raises it on demand
 * for the morning, evening and almost-there UI triggers. goalTypesToShowFromRequestedGoalTypes
 * settles which rings to speak of, configureBulletinRequest works out the percentage, the amount
 * left and a suggested walk and has them localized, and willShowBulletinRequest records a
 * statistic when the summary index changes. A trigger picks an event identifier and passes it in a
 * request to the inherited showAlertForGoalTypes. The timeout and the last recorded index live in
 * user defaults, outside the object.
 */
#include "activity/plugins/RGDailyGoalProgressSubsectionDataProvider.h"

#include "activity/plugins/RGActivitySummaryRingfeed.h"
#include "activity/plugins/RGTimeoutInterval.h"
#include "platform/coaching/RGActivityBulletinContentLocalizer.h"
#include "platform/coaching/RGCoachingConstants.h"
#include "platform/coaching/RGDailyGoalProgressGoalRecommender.h"
#include "platform/coaching/RGGoalTypeConversions.h"
#include "platform/coaching/VGUIAddressBook.h"
#include "platform/coaching/VTLogging.h"
#include "platform/foundation/JXCalendar.h"
#include "platform/homescreen/DRNSUITriggerRegistration.h"
#include "platform/homescreen/SQAlertConfiguration.h"
#include "platform/prefs/UserDefaults.h"
#include "platform/stats/TYClient.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace ringfeed {

using namespace platform;
using platform::bulletin::PWBulletinRequest;
using platform::bulletin::PWSound;

namespace {

constexpr const char* kClassName = "RGDailyGoalProgressSubsectionDataProvider";
constexpr const char* kTimeoutDefault = "RGProgressTimeoutInterval";
constexpr const char* kSummaryIndexDefault = "RGDailyProgressActivitySummaryIndex";
constexpr const char* kFirstProgressStatistic = "com.velbin.ringlore.alert.FirstGoalProgressOfDay";
constexpr double kDefaultTimeout = 1800;

std::vector<uint64_t> unsignedTypes(const std::vector<int64_t>& types) {
    return std::vector<uint64_t>(types.begin(), types.end());
}

bool contains(const std::vector<int64_t>& types, int64_t type) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

// Takes a real or an integer, so both 90 and 90.0 work. A NaN or infinite real gives none, which
// keeps it out of the percentage.
std::optional<double> numberIn(const Dictionary& d, const char* key) {
    if (const double* real = get<double>(d, key))
        return std::isfinite(*real) ? std::optional<double>(*real) : std::nullopt;
    if (auto integer = get<int64_t>(d, key))
        return double(*integer);
    return std::nullopt;
}

// The walk the texts suggest, in minutes: the larger of the two rings' when both are asked for.
int64_t walkMinutes(const std::vector<int64_t>& types, int64_t moveMinutes,
                    const VTActivitySummary& summary) {
    const double missing =
        summary.velbinExerciseTimeGoal().doubleValueForUnit(VTUnit::minuteUnit()) -
        summary.velbinExerciseTime().doubleValueForUnit(VTUnit::minuteUnit());
    // A passed goal clamps to 0 and part minutes are dropped: a goal of 30 with 17.5 done leaves
    // 12.5, which becomes 12.
    const int64_t exerciseMinutes = int64_t(std::max(0.0, missing));
    if (contains(types, kRGGoalTypeMove) && contains(types, kRGGoalTypeExercise)) {
        // Both walks must be at least a minute for the larger to count: 25 and 12 give 25, but 25
        // and 0 give 0, meaning no walk is suggested.
        if (moveMinutes >= 1 && exerciseMinutes >= 1)
            return std::max(moveMinutes, exerciseMinutes);
        VTLogCoaching().notice("Either move or exercise walk suggestion exceeded the maximum "
                               "allowed value, not going to show walk suggestion.");
        return 0;
    }
    if (contains(types, kRGGoalTypeExercise))
        return exerciseMinutes;
    // Without exercise in the list the caller's move figure passes through unchanged.
    return moveMinutes;
}

} // namespace

RGDailyGoalProgressSubsectionDataProvider::RGDailyGoalProgressSubsectionDataProvider(
    ModelFactory makeModel, DateSource now)
    : RGAbstractDailyGoalSubsectionDataProvider(kClassName, std::move(makeModel), std::move(now)) {
    // One object answers for all the names, so the destructor walks the same set to take each
    // registration out.
    for (const auto& name : alertProviderTriggerNames())
        DRNSUITriggerRegistration::sharedInstance().addUIProvider(this, name, std::nullopt);
}

// Unregistered as it goes: the registration keeps a plain pointer.
RGDailyGoalProgressSubsectionDataProvider::~RGDailyGoalProgressSubsectionDataProvider() {
    for (const auto& name : alertProviderTriggerNames())
        DRNSUITriggerRegistration::sharedInstance().removeUIProvider(this, name);
}

const std::set<std::string>&
RGDailyGoalProgressSubsectionDataProvider::alertProviderTriggerNames() {
    // Allocated once and never freed, so the set is still there if a provider is destroyed during
    // program exit, when its destructor reads it.
    static const auto* names = new std::set<std::string>{RGAlertProviderUITriggerNameMorningUpdate,
                                                         RGAlertProviderUITriggerNameEveningUpdate,
                                                         RGAlertProviderUITriggerNameAlmostThere};
    return *names;
}

std::vector<int64_t>
RGDailyGoalProgressSubsectionDataProvider::goalTypesToShowFromRequestedGoalTypes(
    const std::vector<int64_t>& requested, const VTActivitySummary& summary,
    const std::optional<Date>& firstWristOnDateToday) {
    // The first entry alone decides. An empty list or a leading 0 leads to the recommender, which
    // gives a single type; {4} becomes {1, 2, 3}; anything else goes back as it came, closed rings
    // included.
    if (!requested.empty() && requested[0] != 0) {
        if (requested[0] == kRGGoalTypeAll)
            return {kRGGoalTypeMove, kRGGoalTypeExercise, kRGGoalTypeStand};
        return requested;
    }
    const Date current = now();
    VTLogCoaching().debug("Calling code to get goals with activity summary (%@), "
                          "firstWristOnDateToday (%@), and current time (%@)",
                          Value(summary.archive()),
                          firstWristOnDateToday ? Value(*firstWristOnDateToday) : Value(), current);
    return {int64_t(RGDailyGoalProgressGoalRecommender::recommendGoalFromActivitySummary(
        summary, firstWristOnDateToday, current))};
}

bool RGDailyGoalProgressSubsectionDataProvider::configureBulletinRequest(
    PWBulletinRequest& bulletin, const VTActivitySummary& summary,
    const std::vector<int64_t>& goalTypes, const std::optional<Dictionary>& triggerParams,
    bool isWheelchairUser, const std::optional<std::string>& eventIdentifier,
    const std::optional<double>& typicalValueForNow, int64_t minutesToWalkToCompleteMoveRing,
    bool hasCurrentMoveStreak) {
    // The texts need a goal and units, so this comes before goalTypes[0] and the manager are used.
    // The bulletin is still untouched when it fails here.
    if (goalTypes.empty() || !formattingManager())
        return false;
    const VGUIUnitManager& units = *formattingManager()->unitManager();
    std::optional<std::string> firstName = VGUICopyUserFirstNameFromAddressBook();
    // With several goals, the percentage, value and amount left describe only the first, while the
    // localizer gets the whole list.
    const int64_t g = goalTypes[0];
    Date date = now();
    const int64_t walk = walkMinutes(goalTypes, minutesToWalkToCompleteMoveRing, summary);
    double percent = RGActivitySummaryRingfeed::percentCompleteForGoalType(summary, g);
    const double value = RGActivitySummaryRingfeed::valueForGoalType(summary, g, units);
    // With a typical value the gap to it is rounded up: 250 typical and 212.4 done give 38.
    // Otherwise this is the unrounded distance to the goal. Either can be negative once the wearer
    // is ahead.
    double remaining =
        typicalValueForNow
            ? std::ceil(*typicalValueForNow - value)
            : RGActivitySummaryRingfeed::remainingValueForGoalType(summary, g, units);
    // Overrides replace figures already measured; `value` and `walk` have no override and stay as
    // measured.
    if (triggerParams) {
        const Dictionary& p = *triggerParams;
        if (const std::string* name = get<std::string>(p, "name"))
            firstName = *name;
        // Given out of 100 but used as a fraction, so 90 becomes 0.9.
        if (auto given = numberIn(p, "percent"))
            percent = *given / 100;
        if (auto count = get<int64_t>(p, "count"))
            remaining = double(*count);
        if (auto hour = get<int64_t>(p, "hour"))
            date = Date(
                JXCalendar::currentCalendar()->startOfDayForDate(now()).secondsSinceReference() +
                double(*hour) * 3600);
    }
    const std::string event = eventIdentifier.value_or("");
    const auto types = unsignedTypes(goalTypes);
    auto title = RGActivityBulletinContentLocalizer::localizedTitleForIncompleteGoalTypes(
        types, percent, remaining, event);
    auto description =
        RGActivityBulletinContentLocalizer::localizedDescriptionForIncompleteGoalTypes(
            types, percent, value, remaining, date, firstName,
            units.userActiveEnergyBurnedUnit().unitString(), isWheelchairUser, event, walk,
            hasCurrentMoveStreak);
    SQAlertConfiguration tone(19);
    tone.setTopic(SQAlertTopicActivityGoalBehind);
    bulletin.sound = PWSound::withToneAlertConfiguration(tone);
    bulletin.title = title.value_or("");
    bulletin.subtitle = "";
    bulletin.setContextValue(kRGCoachingAlertRequestExtendedTitleUserInfoKey,
                             title ? Value(*title) : Value());
    bulletin.setContextValue(kRGCoachingAlertRequestLowerTextUserInfoKey,
                             description ? Value(*description) : Value());
    // A missing title is tolerated, as an empty string and a null context value; a missing
    // description fails the request.
    return description.has_value();
}

bool RGDailyGoalProgressSubsectionDataProvider::getBulletinExpirationInterval(
    double& interval, double& leeway, std::string& serviceIdentifier) {
    // With no stored timeout the interval is 1800 seconds and the leeway 60.
    const double seconds = RGStoredTimeoutInterval(kTimeoutDefault).value_or(kDefaultTimeout);
    interval = seconds;
    leeway = seconds / 30;
    serviceIdentifier = kRGDailyGoalProgressCoachingManagerIdentifier;
    return true;
}

void RGDailyGoalProgressSubsectionDataProvider::willShowBulletinRequest(
    const PWBulletinRequest&, const VTActivitySummary& summary,
    const std::vector<int64_t>& goalTypes) {
    auto defaults = prefs::UserDefaults::standardUserDefaults();
    const int64_t index = summary._activitySummaryIndex();
    const Value stored = defaults.objectForKey(kSummaryIndexDefault);
    // The type check comes before asInt, and a missing or non-integer entry counts as a new index.
    // With 5 stored, another alert at 5 stops here, while one at 6 goes on and is recorded.
    if (stored.isInteger() && stored.asInt() == index)
        return;
    defaults.setObject(index, kSummaryIndexDefault);
    // The goal types shown are packed into one bit field, since the statistic holds a single
    // number.
    TYClientSetValueForScalarKey(kFirstProgressStatistic,
                                 int64_t(RGGoalTypeBitfieldFromArray(unsignedTypes(goalTypes))));
}

void RGDailyGoalProgressSubsectionDataProvider::requestUITriggerWithRegistration(
    DRNSUITriggerRegistration&, const std::string& triggerName, const Dictionary&,
    const std::string&, Completion completion) {
    if (!alertProviderTriggerNames().contains(triggerName)) {
        if (completion)
            completion(false, "Unsupported trigger name");
        return;
    }
    // Stays none for the morning and evening triggers, which therefore override no measured
    // figure.
    std::optional<Dictionary> params;
    const char* event = nullptr;
    if (triggerName == RGAlertProviderUITriggerNameMorningUpdate) {
        event = kRGCoachingProgressMorningUpdateEventIdentifier;
        VTLogCoaching().notice(
            "Spindra UI Trigger! Showing morning update alert with current data.");
    } else if (triggerName == RGAlertProviderUITriggerNameEveningUpdate) {
        event = kRGCoachingProgressEveningUpdateEventIdentifier;
        VTLogCoaching().notice(
            "Spindra UI Trigger! Showing evening update alert with current data.");
    } else if (triggerName == RGAlertProviderUITriggerNameAlmostThere) {
        event = kRGCoachingProgressAlmostThereEventIdentifier;
        VTLogCoaching().notice(
            "Spindra UI Trigger! Showing evening update alert with 90% move goal.");
        // An integer is enough here, as numberIn accepts both kinds of number.
        params = Dictionary{{"percent", int64_t(90)}};
        VTLogCoaching().notice("UI Trigger using %{public}@ as ring percentage.",
                               Value(int64_t(90)));
    }
    // Catches a name that is in the set but has no branch above, before a null `event` could go
    // into the request's dictionary.
    if (!event) {
        if (completion)
            completion(false, "Unsupported trigger type");
        return;
    }
    RGCoachingAlertRequest request(
        kRGDailyGoalProgressCoachingManagerIdentifier, Uuid::random(),
        {{kRGCoachingAlertRequestProgressEventIdentifierUserInfoKey, event}});
    // Naming the move ring outright, rather than passing 0 or an empty list, keeps the recommender
    // from choosing another one.
    showAlertForGoalTypes({kRGGoalTypeMove}, true, params, request);
    if (completion)
        completion(true, std::nullopt);
}

} // namespace ringfeed
