#pragma once

#include <memory>
#include <mutex>

#include "appinstall/FRYAppListSyncing.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Value.h"
#include "platform/svcmgr/Activity.h"

// Once a day, a reunion sync with the phone, so that apps that should be on the watch are
// noticed even when no event said so. The schedule lives in the service manager.
namespace appinstall {

inline constexpr const char* kFRYMaintenanceActivityName = "com.velbin.wareferryd.applicationdownloadmaintenance";

class FRYWristelMaintenanceScheduler : public std::enable_shared_from_this<FRYWristelMaintenanceScheduler> {
public:
    // The process's scheduler over the sync connection of the first call.
    static std::shared_ptr<FRYWristelMaintenanceScheduler>
    sharedInstance(const std::shared_ptr<FRYAppListSyncing>& syncConnection);
    explicit FRYWristelMaintenanceScheduler(std::shared_ptr<FRYAppListSyncing> syncConnection);

    // The criteria the activity runs on.
    static platform::Dictionary activityCriteria();
    // Checks the activity in; its handler runs on `queue`.
    void registerActivity(const std::shared_ptr<platform::dispatch::Queue>& queue);
    void _performActivity(platform::svcmgr::Activity& activity);

private:
    static void handle(const std::weak_ptr<FRYWristelMaintenanceScheduler>& scheduler,
                       platform::svcmgr::Activity& activity);

    const std::shared_ptr<FRYAppListSyncing> syncConnection_;
    std::mutex mutex_;
    std::shared_ptr<platform::svcmgr::Activity> activity_;
};

} // namespace appinstall
