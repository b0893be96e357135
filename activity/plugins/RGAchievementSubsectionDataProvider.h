#pragma once

#include "activity/plugins/RGActivitySubsectionDataProvider.h"
#include "platform/coaching/VTAchievement.h"
#include "platform/dispatch/Queue.h"
#include "platform/homescreen/DRNPITimer.h"
#include "platform/homescreen/DRNSUIProvider.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

// Data of the bundle: the names testers and the health tools use to reach the achievement
// bulletins.
extern "C" const char* const RGAlertProviderUITriggerNameNewAchievementAvailable;
extern "C" const char* const RGAlertProviderUITriggerNameAchievement;
extern "C" const char* const RGAlertProviderShowDemoAchievementNotification;
extern "C" const char* const RGAlertProviderShowDemoAchievementNotification2;

namespace ringfeed {

// What the achievement triggers tell a tester.
extern const char* const kRGAchievementTriggerUsage;

// The celebration of each achievement the wearer earned, with the badge's intro movie, shown
// only when the badge's model is on the device. Several may stand at once; one timer, started
// by the first after the previous one fired, withdraws them together.
//
// Threads: bulletins are built and the timer runs on the main queue; the dictionaries live on
// the bulletin queue; responses go back on the main queue, except a missing badge's failed
// one, returned from the bulletin queue.
class RGAchievementSubsectionDataProvider
    : public RGActivitySubsectionDataProvider,
      public DRNSUIProvider,
      public std::enable_shared_from_this<RGAchievementSubsectionDataProvider> {
public:
    using DateSource = std::function<platform::Date()>;

    // Made, registered for its UI trigger and observing the two demo notifications. `now`
    // (none: the wall clock) is the time of day.
    static std::shared_ptr<RGAchievementSubsectionDataProvider> create(DateSource now = {});
    ~RGAchievementSubsectionDataProvider() override;
    RGAchievementSubsectionDataProvider(const RGAchievementSubsectionDataProvider&) = delete;
    RGAchievementSubsectionDataProvider&
    operator=(const RGAchievementSubsectionDataProvider&) = delete;

    void showCoachingAlertRequest(const RGCoachingAlertRequest& request) override;
    std::vector<platform::bulletin::PWBulletinRequest> bulletinsWithRequestParameters(
        const platform::bulletin::PWBulletinRequestParameters& parameters,
        const std::optional<platform::Date>& lastCleared) override;
    platform::Value
    clearedInfoForBulletins(const std::vector<platform::bulletin::PWBulletinRequest>& cleared,
                            const platform::Value& lastClearedInfo) override;
    void coachingAlertDismissedWithAction(const RGCoachingAlertAction& action) override;
    void handleBulletinActionResponse(const platform::bulletin::PWBulletinResponse&) override {}

    void requestUITriggerWithRegistration(DRNSUITriggerRegistration& registration,
                                          const std::string& triggerName,
                                          const platform::Dictionary& parameters,
                                          const std::string& reason,
                                          Completion completion) override;

private:
    explicit RGAchievementSubsectionDataProvider(DateSource now);
    void observeDemoNotifications();
    void showDemoAchievement();
    void showDemoAchievement2();
    static std::string introMovieURLForAchievementIdentifier(const std::string& identifier);
    // On the main queue; `achievement` none: the request carried none, shown as a missing badge.
    void showAlertForAchievement(const std::optional<_VTAchievement>& achievement,
                                 const RGCoachingAlertRequest* request);
    void queueStore(const std::optional<_VTAchievement>& achievement,
                    platform::bulletin::PWBulletinRequest bulletin,
                    std::optional<RGCoachingAlertResponse> response);
    void startTimerIfNeeded();
    double timeoutInterval() const;
    void achievementTimedOut();
    void returnResponses(std::vector<RGCoachingAlertResponse> responses);

    DateSource now_;
    std::shared_ptr<platform::dispatch::Queue> bulletinQueue_;
    // On the bulletin queue.
    std::map<std::string, platform::bulletin::PWBulletinRequest> bulletinRequestsByRecordID_;
    std::map<std::string, RGCoachingAlertResponse> responsesByRecordID_;
    // On the main queue.
    std::shared_ptr<DRNPITimer> timer_;
    int demoToken_ = -1;
    int demoToken2_ = -1;
};

} // namespace ringfeed
