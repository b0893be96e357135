#pragma once

#include "activity/plugins/RGActivitySubsectionDataProvider.h"
#include "platform/dispatch/Queue.h"
#include "platform/health/VGUIModel.h"
#include "platform/homescreen/DRNPITimer.h"
#include "platform/homescreen/DRNSUIProvider.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ringfeed {

inline constexpr const char* RGShowWeeklyGoalBulletinNotification =
    "ShowWeeklyGoalBulletinNotification";
inline constexpr const char* RGAlertProviderUITriggerNameWeeklyGoal =
    "com.velbin.Ringlore.Trigger.WeeklyGoal";
inline constexpr const char* RGAlertProviderUITriggerNameFirstPeekcard =
    "com.velbin.Ringlore.Trigger.FirstPeekcard";

// The bulletins of the first look at the watch in a day: the weekly summary, yesterday's
// achievement, rings or workout. Each is built once from the request's data and lives until it
// times out or is cleared. All bulletins of one request share its record identifier, so
// clearing one takes out one, and the first removal returns the response.
//
// Threads: state changes run on the bulletin queue; the response goes back on the main queue.
class RGFirstPeekcardSubsectionDataProvider
    : public RGActivitySubsectionDataProvider,
      public DRNSUIProvider,
      public std::enable_shared_from_this<RGFirstPeekcardSubsectionDataProvider> {
public:
    using DateSource = std::function<platform::Date()>;

    // Made and registered for the weekly-summary notification and the UI triggers. `now`
    // (none: the wall clock) is the time of day.
    static std::shared_ptr<RGFirstPeekcardSubsectionDataProvider> create(DateSource now = {});
    ~RGFirstPeekcardSubsectionDataProvider() override;
    RGFirstPeekcardSubsectionDataProvider(const RGFirstPeekcardSubsectionDataProvider&) = delete;
    RGFirstPeekcardSubsectionDataProvider&
    operator=(const RGFirstPeekcardSubsectionDataProvider&) = delete;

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

    // The weekly summary shown when a tester asks for one without data.
    static platform::Dictionary demoWeeklySummaryInfo();
    // Yesterday as the FirstPeekcard trigger fakes it from today's summary `today` at `now`.
    static platform::Dictionary fakeYesterdayUserInfo(const VTActivitySummary& today,
                                                      platform::Date now);

private:
    explicit RGFirstPeekcardSubsectionDataProvider(DateSource now);
    void registerForShowWeeklyGoalBulletinNotification();
    void showCoachingAlertRequest(const RGCoachingAlertRequest* request, bool forUITrigger);
    void showFakeYesterday(const VTActivitySummary& today, Completion completion);

    platform::bulletin::PWBulletinRequest makeBulletinRequest(const RGCoachingAlertRequest* request,
                                                              int64_t type);
    std::optional<platform::bulletin::PWBulletinRequest>
    createWeeklySummaryFirstPeekcard(const RGCoachingAlertRequest* request, bool forUITrigger);
    std::optional<platform::bulletin::PWBulletinRequest>
    createAchievementFirstPeekcard(const RGCoachingAlertRequest* request, int64_t type);
    std::optional<platform::bulletin::PWBulletinRequest>
    createRingsFirstPeekcard(const RGCoachingAlertRequest* request, int64_t type);
    std::optional<platform::bulletin::PWBulletinRequest>
    createFirstPeekcardForYesterdayWorkout(const RGCoachingAlertRequest* request);

    void addBulletins(std::vector<platform::bulletin::PWBulletinRequest> bulletins,
                      std::optional<RGCoachingAlertRequest> request);
    void queueAddBulletins(std::vector<platform::bulletin::PWBulletinRequest> bulletins,
                           const std::optional<RGCoachingAlertRequest>& request);
    void queueScheduleTimeout(const std::string& recordID);
    double timeoutInterval() const;
    void queueRemoveBulletinWithRecordID(const std::string& recordID);
    void queueReturnOrClearResponseForRecordID(const std::string& recordID);

    DateSource now_;
    std::shared_ptr<platform::dispatch::Queue> bulletinQueue_;
    // On the bulletin queue.
    std::vector<platform::bulletin::PWBulletinRequest> currentBulletinRequests_;
    std::optional<RGCoachingAlertResponse> currentResponse_;
    struct ReplacedTimer {
        std::string recordID;
        std::shared_ptr<DRNPITimer> timer;
    };
    std::shared_ptr<DRNPITimer> timer_;
    std::string timerRecordID_;
    // Timers a newer one replaced: kept, uncancelled, while their bulletins stand.
    std::vector<ReplacedTimer> replacedTimers_;
    // The FirstPeekcard trigger's query, on the bulletin queue.
    std::shared_ptr<VGUIModel> triggerModel_;
    int weeklyGoalBulletinToken_ = -1;
};

} // namespace ringfeed
