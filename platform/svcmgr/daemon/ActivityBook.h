#pragma once

#include "platform/foundation/Value.h"
#include "platform/simkernel/DeviceState.h"
#include "platform/svcmgr/Activity.h"
#include "platform/svcmgr/daemon/EventLoop.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace platform::svcmgr {

// svcmgr's side of the scheduled activities: their criteria, their schedule on
// platform::Clock, and the runs it hands to the daemons that registered them. An activity
// belongs to an owner (a job's label, or "pid:<n>"), outlives the owner's process and, when it
// comes due while the daemon is not running, starts it: the daemon registers again, checking
// in, and then gets the run. A run that comes due while the device state fails its criteria
// (on battery, screen awake, no network) waits for a state that meets them.
class ActivityBook {
public:
    struct Hooks {
        // False when no process of the owner is connected.
        std::function<bool(const std::string& owner, const Dictionary& message)> send;
        // Starts the owner's daemon unless it runs.
        std::function<void(const std::string& owner)> start;
    };

    // A deferred run comes back after its GracePeriod, or this when it has none.
    static constexpr auto kDefaultDeferral = std::chrono::seconds(60);
    static constexpr size_t kHistoryKept = 64;

    ActivityBook(EventLoop& loop, Hooks hooks) : loop_(loop), hooks_(std::move(hooks)) {}

    // An activity of the owner's service definition: scheduled on its criteria before the
    // daemon ever ran, which keeps them for its check-in.
    void define(const std::string& owner, const std::string& name, const Dictionary& criteria);

    // Messages from a process of `owner`.
    void registerActivity(const std::string& owner, const std::string& name, bool checkIn,
                          const Dictionary& criteria);
    void checkedIn(const std::string& owner, const std::string& name, const Dictionary& criteria);
    void setCriteria(const std::string& owner, const std::string& name, const Dictionary& criteria);
    bool setState(const std::string& owner, const std::string& name, ActivityState state);
    // The owner's process went away; `forget` drops its activities too (a process not of ours).
    void ownerGone(const std::string& owner, bool forget);

    // The device state changed: runs held for it go now if it meets their criteria.
    void setDeviceState(const simkernel::DeviceState& state);

    // A run waits for the owner's process to start and register.
    bool hasPendingRun(const std::string& owner) const;

    // The control socket's requests. fire() answers how many activities it ran or will run.
    size_t fire(const std::string& name, const std::string& owner);
    void scriptShouldDefer(const std::string& name, bool answer);
    Array describe() const;

private:
    struct Record {
        std::string owner;
        std::string name;
        Dictionary criteria;
        ActivityState state = ActivityState::Wait;
        bool ready = false;       // the owner's process registered it and may be sent runs
        bool pendingRun = false;  // run as soon as it is ready
        bool heldByState = false; // came due, waits for a device state its criteria allow
        int64_t runCount = 0;
        std::vector<int64_t> history;
        EventLoop::TimerId timer = 0;
    };
    using Key = std::pair<std::string, std::string>;

    Record& recordOf(const std::string& owner, const std::string& name);
    Record* find(const std::string& owner, const std::string& name);
    void applyCriteria(Record& r, const Dictionary& criteria);
    void becomeReady(Record& r);
    void schedule(Record& r, Clock::Duration delay);
    void unschedule(Record& r);
    void record(Record& r, ActivityState state);
    void comeDue(Record& r);
    void run(Record& r);
    bool deferAnswer(const std::string& name) const;

    EventLoop& loop_;
    Hooks hooks_;
    std::map<Key, Record> records_;
    std::map<std::string, bool> deferAnswers_;
    simkernel::DeviceState deviceState_;
};

} // namespace platform::svcmgr
