/*
 * Ties one collection to the activity's run state: the handler collects, sends and then calls the
 * stop callback, in that order and on the main queue.
 */
#include "housekeeping/Chorewheel/ChorewheelActivity.h"

#include "housekeeping/Chorewheel/Collector.h"
#include "platform/dispatch/Queue.h"

namespace chorewheel {

namespace svcmgr = platform::svcmgr;

std::shared_ptr<svcmgr::Activity> registerChoreWheelActivity(std::function<void()> stop) {
    return svcmgr::registerActivity(kChoreWheelActivity, svcmgr::kActivityCheckIn,
                                    platform::dispatch::mainQueue(),
                                    [stop = std::move(stop)](svcmgr::Activity& activity) {
                                        if (activity.state() != svcmgr::ActivityState::Run)
                                            return;
                                        sendEntries(collect());
                                        // Comes last because the caller ends the process on it;
                                        // both calls above have returned by now.
                                        stop();
                                    });
}

} // namespace chorewheel
