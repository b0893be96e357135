/*
 * Declares the daily-goal provider that nudges the wearer about progress during the day, and the
 * names of the UI triggers that go with it. It has two roles. As a daily-goal provider it
 * overrides protected hooks that choose goal types, fill in the bulletin, give its expiry and see
 * it just before it is shown. As a UI provider it takes trigger requests by name and answers
 * through a completion.
 */
#pragma once

#include "activity/plugins/RGAbstractDailyGoalSubsectionDataProvider.h"
#include "platform/homescreen/DRNSUIProvider.h"

#include <set>
#include <string>

namespace ringfeed {

// Trigger names arrive as std::string, so comparing one with these constants compares text, not
// pointers.
inline constexpr const char* RGAlertProviderUITriggerNameMorningUpdate =
    "com.velbin.Ringlore.Trigger.MorningUpdate";
inline constexpr const char* RGAlertProviderUITriggerNameEveningUpdate =
    "com.velbin.Ringlore.Trigger.EveningUpdate";
inline constexpr const char* RGAlertProviderUITriggerNameAlmostThere =
    "com.velbin.Ringlore.Trigger.AlmostThere";

// Progress nudges during the day: the ring most worth closing, how far the wearer is behind a
// typical day and a walk suggestion; the bulletin lives "RGProgressTimeoutInterval" seconds.
class RGDailyGoalProgressSubsectionDataProvider : public RGAbstractDailyGoalSubsectionDataProvider,
                                                  public DRNSUIProvider {
public:
    // Explicit, so that a model factory on its own never converts silently into a provider.
    explicit RGDailyGoalProgressSubsectionDataProvider(ModelFactory makeModel = {},
                                                       DateSource now = {});
    ~RGDailyGoalProgressSubsectionDataProvider() override;

    // Static, so the names can be read before a provider exists; the set is const and must be
    // copied to be changed.
    static const std::set<std::string>& alertProviderTriggerNames();

    void requestUITriggerWithRegistration(DRNSUITriggerRegistration& registration,
                                          const std::string& triggerName,
                                          const platform::Dictionary& parameters,
                                          const std::string& reason,
                                          Completion completion) override;

protected:
    std::vector<int64_t> goalTypesToShowFromRequestedGoalTypes(
        const std::vector<int64_t>& requested, const VTActivitySummary& summary,
        const std::optional<platform::Date>& firstWristOnDateToday) override;
    // An absent typicalValueForNow is distinct from a typical value of 0.
    bool configureBulletinRequest(platform::bulletin::PWBulletinRequest& bulletin,
                                  const VTActivitySummary& summary,
                                  const std::vector<int64_t>& goalTypes,
                                  const std::optional<platform::Dictionary>& triggerParams,
                                  bool isWheelchairUser,
                                  const std::optional<std::string>& eventIdentifier,
                                  const std::optional<double>& typicalValueForNow,
                                  int64_t minutesToWalkToCompleteMoveRing,
                                  bool hasCurrentMoveStreak) override;
    bool getBulletinExpirationInterval(double& interval, double& leeway,
                                       std::string& serviceIdentifier) override;
    // The bulletin is const here: its content has to be settled in configureBulletinRequest.
    void willShowBulletinRequest(const platform::bulletin::PWBulletinRequest& bulletin,
                                 const VTActivitySummary& summary,
                                 const std::vector<int64_t>& goalTypes) override;
};

} // namespace ringfeed
