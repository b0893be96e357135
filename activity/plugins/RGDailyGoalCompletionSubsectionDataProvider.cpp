/*
 * Builds the bulletin that congratulates on closed rings, and lets a named UI trigger raise one on
 * demand. goalTypesToShowFromRequestedGoalTypes keeps the rings at or over their goal,
 * configureBulletinRequest turns goal types into titles, description, sound and movie, and
 * getBulletinExpirationInterval sets how long the bulletin lasts. The trigger path parses its goal
 * types and hands them to the inherited showAlertForGoalTypes along with the raw parameters. The
 * constructor registers the object for the trigger and the destructor takes it out again.
 */
#include "activity/plugins/RGDailyGoalCompletionSubsectionDataProvider.h"

#include "activity/plugins/RGActivitySummaryRingfeed.h"
#include "platform/coaching/RGActivityBulletinContentLocalizer.h"
#include "platform/coaching/RGCoachingConstants.h"
#include "platform/coaching/RGGoalTypeConversions.h"
#include "platform/coaching/VGUIAddressBook.h"
#include "platform/coaching/VGUICelebrationAssetLoader.h"
#include "platform/coaching/VTLogging.h"
#include "platform/foundation/JXCalendar.h"
#include "platform/homescreen/DRNSUITriggerRegistration.h"
#include "platform/homescreen/SQAlertConfiguration.h"

#include <sstream>

namespace ringfeed {

using namespace platform;
using platform::bulletin::PWBulletinRequest;
using platform::bulletin::PWSound;

namespace {

constexpr const char* kClassName = "RGDailyGoalCompletionSubsectionDataProvider";

// Goal types named in "goalTypes" (comma-separated); `invalid` when a name converts to none.
std::vector<int64_t> goalTypesNamed(const std::string& names, bool& invalid) {
    std::vector<int64_t> out;
    std::istringstream in(names);
    std::string name;
    // Names are passed on untrimmed, so a space after a comma becomes part of the next name. An
    // empty string yields no names and leaves `invalid` alone.
    while (std::getline(in, name, ',')) {
        const uint64_t type = VTDailyGoalTypeFromString(name);
        if (type == 0)
            invalid = true;
        else
            out.push_back(int64_t(type));
    }
    return out;
}

} // namespace

RGDailyGoalCompletionSubsectionDataProvider::RGDailyGoalCompletionSubsectionDataProvider(
    ModelFactory makeModel, DateSource now)
    : RGAbstractDailyGoalSubsectionDataProvider(kClassName, std::move(makeModel), std::move(now)) {
    DRNSUITriggerRegistration::sharedInstance().addUIProvider(this, alertProviderTriggerName(),
                                                              std::nullopt);
}

// Unregistered as it goes: the registration keeps a plain pointer.
RGDailyGoalCompletionSubsectionDataProvider::~RGDailyGoalCompletionSubsectionDataProvider() {
    DRNSUITriggerRegistration::sharedInstance().removeUIProvider(this, alertProviderTriggerName());
}

std::vector<int64_t>
RGDailyGoalCompletionSubsectionDataProvider::goalTypesToShowFromRequestedGoalTypes(
    const std::vector<int64_t>& requested, const VTActivitySummary& summary,
    const std::optional<Date>&) {
    std::vector<int64_t> closed;
    // A ring exactly at its goal counts as closed. Types other than the three rings,
    // kRGGoalTypeAll included, read 0 and drop out, so a request has to name the rings one by one.
    for (int64_t g : requested)
        if (RGActivitySummaryRingfeed::percentCompleteForGoalType(summary, g) >= 1.0)
            closed.push_back(g);
    return closed;
}

bool RGDailyGoalCompletionSubsectionDataProvider::configureBulletinRequest(
    PWBulletinRequest& bulletin, const VTActivitySummary& summary,
    const std::vector<int64_t>& goalTypes, const std::optional<Dictionary>& triggerParams,
    bool isWheelchairUser, const std::optional<std::string>&, const std::optional<double>&, int64_t,
    bool) {
    const std::vector<uint64_t> types(goalTypes.begin(), goalTypes.end());
    // The title made from no goal types becomes the bulletin's own title; the one for the actual
    // goals goes into the context as the extended title.
    auto generic =
        RGActivityBulletinContentLocalizer::localizedTitleForGoalsCompleted({}, isWheelchairUser);
    auto specific = RGActivityBulletinContentLocalizer::localizedTitleForGoalsCompleted(
        types, isWheelchairUser);
    std::optional<std::string> firstName = VGUICopyUserFirstNameFromAddressBook();
    // True for one goal passed by more than 1 percent: a lone ring at 1.02 qualifies, while one at
    // 1.005 or a pair of rings does not.
    bool single = goalTypes.size() == 1 && RGActivitySummaryRingfeed::percentCompleteForGoalType(
                                               summary, goalTypes[0]) > 1.01;
    Date date = now();
    // Trigger parameters are applied last so that they win over the address book name, the
    // measured result and the clock.
    if (triggerParams) {
        const Dictionary& p = *triggerParams;
        if (const std::string* name = get<std::string>(p, "name"))
            firstName = *name;
        if (const bool* given = get<bool>(p, "single"))
            single = *given;
        // The hour counts from the start of today: 20 gives that moment plus 72000 seconds.
        if (auto hour = get<int64_t>(p, "hour"))
            date = Date(
                JXCalendar::currentCalendar()->startOfDayForDate(now()).secondsSinceReference() +
                double(*hour) * 3600);
    }
    auto description = RGActivityBulletinContentLocalizer::localizedDescriptionForGoalsCompleted(
        types, single, date, firstName, isWheelchairUser);
    bulletin.title = generic.value_or("");
    bulletin.subtitle = "";
    SQAlertConfiguration tone(19);
    tone.setTopic(SQAlertTopicActivityGoalAttained);
    bulletin.sound = PWSound::withToneAlertConfiguration(tone);
    bulletin.setContextValue(kRGCoachingAlertRequestExtendedTitleUserInfoKey,
                             specific ? Value(*specific) : Value());
    bulletin.setContextValue(kRGCoachingAlertRequestLowerTextUserInfoKey,
                             description ? Value(*description) : Value());
    bulletin.setContextValue(kRGCoachingAlertRequestIntroMovieURLUserInfoKey,
                             introMovieURLForGoalTypes(goalTypes));
    // Only the description decides success; a missing title just leaves an empty string or a null
    // context value. The bulletin has been filled in by now, so on false the caller holds a
    // changed one.
    if (description)
        return true;
    VTLogCoaching().error(
        "Trying to add or update a bulletin that we can't localize! PLEASE FILE A FENNET.");
    return false;
}

std::string RGDailyGoalCompletionSubsectionDataProvider::introMovieURLForGoalTypes(
    const std::vector<int64_t>& goalTypes) {
    if (goalTypes.empty())
        return {};
    // Three goals are taken as all rings by count alone. With one or two the first picks the
    // movie, so {1, 3} gets the one for 1.
    return VGUICelebrationAssetLoader::celebrationMovieURLForGoalType(
        goalTypes.size() == 3 ? kRGGoalTypeAll : uint64_t(goalTypes[0]));
}

bool RGDailyGoalCompletionSubsectionDataProvider::getBulletinExpirationInterval(
    double& interval, double& leeway, std::string& serviceIdentifier) {
    auto calendar = JXCalendar::currentCalendar();
    const Date current = now();
    // Adding a calendar day rather than 86400 seconds keeps the end at the start of the next day
    // when clocks change. At 18:00 on an ordinary day the interval is 21600 seconds and the leeway
    // 720.
    const Date tomorrow = calendar->startOfDayForDate(
        calendar->dateByAddingUnit(JXCalendarUnitDay, 1, calendar->startOfDayForDate(current))
            .value_or(current));
    interval = tomorrow.secondsSinceReference() - current.secondsSinceReference();
    leeway = interval / 30;
    serviceIdentifier = kRGDailyGoalCompletionCoachingManagerIdentifier;
    return true;
}

void RGDailyGoalCompletionSubsectionDataProvider::requestUITriggerWithRegistration(
    DRNSUITriggerRegistration&, const std::string& triggerName, const Dictionary& parameters,
    const std::string&, Completion completion) {
    if (triggerName != alertProviderTriggerName()) {
        if (completion)
            completion(false, std::nullopt);
        return;
    }
    bool invalid = false;
    std::vector<int64_t> goals;
    if (const std::string* names = get<std::string>(parameters, "goalTypes"))
        goals = goalTypesNamed(*names, invalid);
    // A bit field in "goals" replaces whatever "goalTypes" named.
    if (auto bits = get<uint64_t>(parameters, "goals")) {
        goals.clear();
        for (uint64_t g : RGGoalTypeArrayFromBitfield(*bits))
            goals.push_back(int64_t(g));
    }
    // Naming no usable goal asks for all three rings.
    if (goals.empty())
        goals = {kRGGoalTypeMove, kRGGoalTypeExercise, kRGGoalTypeStand};
    showAlertForGoalTypes(goals, true, parameters, std::nullopt);
    // An unknown name doesn't fail the trigger: the result is still true, with the message
    // alongside.
    if (completion)
        completion(true, invalid
                             ? std::optional<std::string>("Invalid or unspecified daily goal type")
                             : std::nullopt);
}

} // namespace ringfeed
