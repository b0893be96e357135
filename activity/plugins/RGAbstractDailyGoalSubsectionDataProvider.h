#pragma once

#include "activity/plugins/RGActivitySubsectionDataProvider.h"
#include "activity/plugins/RGDailyGoalModel.h"
#include "activity/plugins/RGDailyGoalRequestState.h"
#include "platform/coaching/VGTypicalDayActivityModelDelegate.h"
#include "platform/dispatch/Queue.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ringfeed {

// The engine of the daily-goal subsections: one coaching request at a time becomes one
// bulletin, kept up to date with today's rings until a newer request, its timeout or the
// wearer's clearing ends it; then the bulletin is withdrawn and the response returned, once,
// on the main queue. Subclasses decide the goal types, fill the bulletin and give its timeout.
class RGAbstractDailyGoalSubsectionDataProvider
    : public RGActivitySubsectionDataProvider,
      public VGTypicalDayActivityModelDelegate,
      public std::enable_shared_from_this<RGAbstractDailyGoalSubsectionDataProvider> {
public:
    using ModelFactory = std::function<std::shared_ptr<RGDailyGoalModel>()>;
    using DateSource = std::function<platform::Date()>;

    // `className` names the queue and the log lines; `makeModel` (none: the fitness model) is
    // called once, on the bulletin queue, when the model is first needed; `now` (none: the wall
    // clock) is the time of day.
    explicit RGAbstractDailyGoalSubsectionDataProvider(std::string className,
                                                       ModelFactory makeModel = {},
                                                       DateSource now = {});
    ~RGAbstractDailyGoalSubsectionDataProvider() override;

    void showCoachingAlertRequest(const RGCoachingAlertRequest& request) override;
    void showAlertForGoalTypes(std::vector<int64_t> goalTypes, bool overrideRecommendation,
                               std::optional<platform::Dictionary> triggerParams,
                               std::optional<RGCoachingAlertRequest> alertRequest);

    std::vector<platform::bulletin::PWBulletinRequest> bulletinsWithRequestParameters(
        const platform::bulletin::PWBulletinRequestParameters& parameters,
        const std::optional<platform::Date>& lastCleared) override;
    platform::Value
    clearedInfoForBulletins(const std::vector<platform::bulletin::PWBulletinRequest>& cleared,
                            const platform::Value& lastClearedInfo) override;
    void coachingAlertDismissedWithAction(const RGCoachingAlertAction& action) override;
    void handleBulletinActionResponse(const platform::bulletin::PWBulletinResponse&) override {}

    const std::string& className() const { return className_; }
    // The record identifiers withdrawn, oldest first (at most 50); waits for the queue.
    std::vector<std::string> removedOldBulletinRecordIDs();

protected:
    virtual std::vector<int64_t> goalTypesToShowFromRequestedGoalTypes(
        const std::vector<int64_t>& requested, const VTActivitySummary& summary,
        const std::optional<platform::Date>& firstWristOnDateToday);
    // True when the bulletin could be filled.
    virtual bool configureBulletinRequest(platform::bulletin::PWBulletinRequest& bulletin,
                                          const VTActivitySummary& summary,
                                          const std::vector<int64_t>& goalTypes,
                                          const std::optional<platform::Dictionary>& triggerParams,
                                          bool isWheelchairUser,
                                          const std::optional<std::string>& eventIdentifier,
                                          const std::optional<double>& typicalValueForNow,
                                          int64_t minutesToWalkToCompleteMoveRing,
                                          bool hasCurrentMoveStreak);
    // True when the bulletin must time out after `interval` seconds.
    virtual bool getBulletinExpirationInterval(double& interval, double& leeway,
                                               std::string& serviceIdentifier);
    virtual void willShowBulletinRequest(const platform::bulletin::PWBulletinRequest&,
                                         const VTActivitySummary&, const std::vector<int64_t>&) {}

    const std::shared_ptr<platform::dispatch::Queue>& bulletinQueue() const {
        return bulletinQueue_;
    }
    platform::Date now() const { return now_(); }

private:
    using State = std::shared_ptr<RGDailyGoalRequestState>;

    RGDailyGoalModel& queueModel();
    void queueStartRequest(std::vector<int64_t> goalTypes, bool force,
                           std::optional<platform::Dictionary> triggerParams,
                           std::optional<RGCoachingAlertRequest> request);
    void queueObserveActivitySummary(const State& state);
    void queueSummaryArrived(VTActivitySummary summary, const State& state);
    void queueAddOrUpdateBulletinWhenReady(const State& state);
    bool queueStartGraphIfNeeded(const State& state, const std::vector<int64_t>& shown,
                                 platform::Date startOfToday, platform::Date startOfTomorrow);
    void queueRender(const State& state, const std::vector<int64_t>& shown,
                     platform::Date startOfToday, platform::Date startOfTomorrow);
    void queueGraphArrived(const State& state, uint64_t query, platform::Array graph);
    void queueAddOrUpdateCurrentBulletin();
    void queueTimedOut(const std::weak_ptr<RGDailyGoalRequestState>& state);
    void queueFinishCurrentRequest();
    void queueRemember(const std::string& recordID);

    const std::string className_;
    ModelFactory makeModel_;
    DateSource now_;
    // Every state change runs here. bulletinsWithRequestParameters waits on it (sync) from the
    // host's thread, so nothing on this queue may wait on the host: the host's add, modify,
    // withdraw and invalidate return without calling a provider back.
    std::shared_ptr<platform::dispatch::Queue> bulletinQueue_;
    std::shared_ptr<RGDailyGoalModel> model_;
    State currentRequestState_;
    std::deque<std::string> removedOldBulletinRecordIDs_;
};

} // namespace ringfeed
