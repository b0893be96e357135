#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace platform::svcmgr {

// The states as the daemons number them.
enum class ActivityState : int64_t {
    CheckIn = 0,
    Wait = 1,
    Run = 2,
    Defer = 3,
    Continue = 4,
    Done = 5
};

// Criteria keys. Times are seconds (numbers), scaled by VELBIN_TIME_SCALE where svcmgr waits
// them. Interval: between runs of a repeating activity. Delay: before the first run (a
// repeating activity without one waits an Interval). GracePeriod: how long a deferred run
// waits before it comes again. The device-state requirements hold a run that comes due until
// the simulated device state (simkernelctl device-state) meets them: AllowBattery false asks
// for the charger, RequireScreenSleep for the screen off, the network ones for a network (an
// inexpensive one).
inline constexpr const char* kActivityInterval = "Interval";
inline constexpr const char* kActivityGracePeriod = "GracePeriod";
inline constexpr const char* kActivityDelay = "Delay";
inline constexpr const char* kActivityPriority = "Priority";
inline constexpr const char* kActivityRepeating = "Repeating";
inline constexpr const char* kActivityAllowBattery = "AllowBattery";
inline constexpr const char* kActivityRequireScreenSleep = "RequireScreenSleep";
inline constexpr const char* kActivityRequireNetwork = "RequireNetwork";
inline constexpr const char* kActivityRequireInexpensiveNetwork = "RequireInexpensiveNetwork";
inline constexpr const char* kActivityPriorityMaintenance = "Maintenance";
inline constexpr const char* kActivityPriorityUtility = "Utility";

// Registering with this instead of criteria checks in: the handler first runs in the
// check-in state with the criteria svcmgr kept from an earlier registration, if any.
struct ActivityCheckIn {};
inline constexpr ActivityCheckIn kActivityCheckIn{};

class ActivityRegistry;

// A scheduled activity of this daemon. svcmgr runs it on its criteria, or at once when told
// to on its control socket; each run calls the handler on the activity's queue in the run
// state. A handler that returns with the state still "run" is done.
class Activity : public std::enable_shared_from_this<Activity> {
public:
    using Handler = std::function<void(Activity& activity)>;

    // Made by registerActivity(); awaitingCheckIn for a registration that checks in.
    Activity(std::string name, std::shared_ptr<dispatch::Queue> queue, Handler handler,
             Dictionary criteria, bool awaitingCheckIn);
    Activity(const Activity&) = delete;
    Activity& operator=(const Activity&) = delete;

    const std::string& name() const { return name_; }
    ActivityState state() const;
    // Empty when the activity has none.
    Dictionary copyCriteria() const;
    void setCriteria(Dictionary criteria);
    // A run may go on (continue), be put off (defer) or end (done); a continued run may be put
    // off or end. False for anything else.
    bool setState(ActivityState state);
    // The answer the control socket scripted for this activity; false by default.
    bool shouldDefer() const;

private:
    friend class ActivityRegistry;

    static bool isAllowed(ActivityState from, ActivityState to);
    Dictionary registration() const;
    void checkIn(Dictionary kept);
    void run(bool shouldDefer);
    void setShouldDefer(bool value);

    const std::string name_;
    const std::shared_ptr<dispatch::Queue> queue_;
    const Handler handler_;

    mutable std::mutex mutex_;
    ActivityState state_ = ActivityState::Wait;
    Dictionary criteria_;
    bool awaitingCheckIn_ = false;
    bool shouldDefer_ = false;
};

// Registers (or replaces) the activity of that name, with criteria or checking in.
std::shared_ptr<Activity> registerActivity(const std::string& name, const Dictionary& criteria,
                                           std::shared_ptr<dispatch::Queue> queue,
                                           Activity::Handler handler);
std::shared_ptr<Activity> registerActivity(const std::string& name, ActivityCheckIn,
                                           std::shared_ptr<dispatch::Queue> queue,
                                           Activity::Handler handler);

} // namespace platform::svcmgr
