/*
 * Declares a daily-goal provider with two ways in: the inherited daily-goal engine works through
 * the protected overrides, and the UI trigger registration calls requestUITriggerWithRegistration.
 * The trigger handler passes its goals to the inherited alert method instead of building a
 * bulletin itself. The class adds no data members of its own.
 */
#pragma once

#include "activity/plugins/RGAbstractDailyGoalSubsectionDataProvider.h"
#include "platform/homescreen/DRNSUIProvider.h"

#include <string>

namespace ringfeed {

// Requests are matched against this exact text, so it has to stay in step with whatever raises the
// trigger.
inline constexpr const char* RGAlertProviderUITriggerNameDailyGoalCompletion =
    "com.velbin.Ringlore.Trigger.DailyGoalCompletion";

// The congratulation for the rings closed today, with a celebration movie; it lives until the
// end of the day.
class RGDailyGoalCompletionSubsectionDataProvider
    : public RGAbstractDailyGoalSubsectionDataProvider,
      public DRNSUIProvider {
public:
    // Either argument may be left empty; both are handed on to the base class as they are.
    explicit RGDailyGoalCompletionSubsectionDataProvider(ModelFactory makeModel = {},
                                                         DateSource now = {});
    ~RGDailyGoalCompletionSubsectionDataProvider() override;

    static std::string alertProviderTriggerName() {
        return RGAlertProviderUITriggerNameDailyGoalCompletion;
    }

    void requestUITriggerWithRegistration(DRNSUITriggerRegistration& registration,
                                          const std::string& triggerName,
                                          const platform::Dictionary& parameters,
                                          const std::string& reason,
                                          Completion completion) override;

protected:
    // Keeps the closed rings in their requested order; the wrist-on date plays no part.
    std::vector<int64_t> goalTypesToShowFromRequestedGoalTypes(
        const std::vector<int64_t>& requested, const VTActivitySummary& summary,
        const std::optional<platform::Date>& firstWristOnDateToday) override;
    // Returns false when no description could be localized. The last four arguments go unused
    // here.
    bool configureBulletinRequest(platform::bulletin::PWBulletinRequest& bulletin,
                                  const VTActivitySummary& summary,
                                  const std::vector<int64_t>& goalTypes,
                                  const std::optional<platform::Dictionary>& triggerParams,
                                  bool isWheelchairUser,
                                  const std::optional<std::string>& eventIdentifier,
                                  const std::optional<double>& typicalValueForNow,
                                  int64_t minutesToWalkToCompleteMoveRing,
                                  bool hasCurrentMoveStreak) override;
    // Always returns true; the interval and leeway are in seconds.
    bool getBulletinExpirationInterval(double& interval, double& leeway,
                                       std::string& serviceIdentifier) override;

private:
    static std::string introMovieURLForGoalTypes(const std::vector<int64_t>& goalTypes);
};

} // namespace ringfeed
