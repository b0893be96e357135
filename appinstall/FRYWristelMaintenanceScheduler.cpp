#include "appinstall/FRYWristelMaintenanceScheduler.h"

#include "appinstall/FRYLog.h"

#include <cstdint>

namespace appinstall {

namespace svcmgr = platform::svcmgr;
using platform::Dictionary;
using platform::Value;

static constexpr int64_t kOneDay = 24 * 60 * 60;

std::shared_ptr<FRYWristelMaintenanceScheduler>
FRYWristelMaintenanceScheduler::sharedInstance(const std::shared_ptr<FRYAppListSyncing>& syncConnection) {
    static const auto scheduler = std::make_shared<FRYWristelMaintenanceScheduler>(syncConnection);
    return scheduler;
}

FRYWristelMaintenanceScheduler::FRYWristelMaintenanceScheduler(std::shared_ptr<FRYAppListSyncing> syncConnection)
    : syncConnection_(std::move(syncConnection)) {}

Dictionary FRYWristelMaintenanceScheduler::activityCriteria() {
    return Dictionary{{svcmgr::kActivityInterval, Value(kOneDay)},
                      {svcmgr::kActivityGracePeriod, Value(kOneDay)},
                      {svcmgr::kActivityPriority, Value(svcmgr::kActivityPriorityMaintenance)},
                      {svcmgr::kActivityRepeating, Value(true)},
                      {svcmgr::kActivityRequireNetwork, Value(true)},
                      {svcmgr::kActivityRequireInexpensiveNetwork, Value(true)},
                      {svcmgr::kActivityAllowBattery, Value(false)}};
}

void FRYWristelMaintenanceScheduler::registerActivity(const std::shared_ptr<platform::dispatch::Queue>& queue) {
    std::weak_ptr<FRYWristelMaintenanceScheduler> weak = weak_from_this();
    auto activity = svcmgr::registerActivity(kFRYMaintenanceActivityName, svcmgr::kActivityCheckIn, queue,
                                             [weak](svcmgr::Activity& activity) { handle(weak, activity); });
    std::lock_guard lock(mutex_);
    activity_ = std::move(activity);
}

void FRYWristelMaintenanceScheduler::handle(const std::weak_ptr<FRYWristelMaintenanceScheduler>& scheduler,
                                            svcmgr::Activity& activity) {
    if (activity.state() == svcmgr::ActivityState::CheckIn) {
        // Kept as they are when they match, so the schedule svcmgr holds is not restarted.
        Dictionary criteria = activityCriteria();
        Dictionary current = activity.copyCriteria();
        if (current.empty() || current != criteria)
            activity.setCriteria(std::move(criteria));
        return;
    }
    if (auto strong = scheduler.lock())
        strong->_performActivity(activity);
}

void FRYWristelMaintenanceScheduler::_performActivity(svcmgr::Activity& activity) {
    FRYLog(kFRYLogLevelNotice, __func__,
           "FRYWristelMaintenanceScheduler it's time to do some maintenance to make sure all apps that we need are "
           "on wristel, lets do a reunion sync");
    if (syncConnection_)
        syncConnection_->performPeriodicResync();
    if (!activity.setState(svcmgr::ActivityState::Done))
        FRYLog(kFRYLogLevelDebug, __func__, "Failed to finish activity %s", activity.name());
}

} // namespace appinstall
