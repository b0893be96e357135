/*
 * Keeps one record per owner and activity name and moves it from schedule to run to report.
 * Criteria set a timer; when it fires, the run is held until the device state fits, goes to the
 * owner's process, or waits as pending while the daemon is started. The daemon's Done or Defer
 * then decides the next timer. Timer callbacks hold keys rather than record references, since a
 * record may be erased in between. Nothing here locks, so calls and timer callbacks must share one
 * thread.
 */
#include "platform/svcmgr/daemon/ActivityBook.h"

#include "platform/svcmgr/Protocol.h"

namespace platform::svcmgr {

using protocol::Op;

// Gives nullopt when the key is missing or its value is a boolean, not a number, negative or NaN;
// the negated comparison below is what turns NaN away.
static std::optional<Clock::Duration> secondsOf(const Dictionary& criteria, const char* key) {
    auto it = criteria.find(key);
    if (it == criteria.end() || !it->second.isNumber() || it->second.isBool())
        return std::nullopt;
    const double seconds = it->second.asDouble();
    if (!(seconds >= 0))
        return std::nullopt;
    return std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(seconds));
}

static bool isRepeating(const Dictionary& criteria) {
    auto it = criteria.find(kActivityRepeating);
    return it != criteria.end() && it->second.isBool() && it->second.asBool();
}

// An explicit delay wins over the interval: a delay of 5 with an interval of 3600 first comes due
// after 5 s and, if repeating, 3600 s after each Done. With neither, the activity is due at once.
static Clock::Duration firstDelay(const Dictionary& criteria) {
    if (auto delay = secondsOf(criteria, kActivityDelay))
        return *delay;
    return secondsOf(criteria, kActivityInterval).value_or(Clock::Duration::zero());
}

// The device-state criteria: a key that, holding `when`, asks for what `met` checks.
struct StateCriterion {
    const char* key;
    // The boolean that makes the demand: kActivityAllowBattery counts when false, the other keys
    // when true. A missing key or a non-boolean value demands nothing.
    bool when;
    bool (*met)(const simkernel::DeviceState&);
};

static constexpr StateCriterion kStateCriteria[] = {
    {kActivityAllowBattery, false, [](const simkernel::DeviceState& s) { return s.charging; }},
    {kActivityRequireScreenSleep, true,
     [](const simkernel::DeviceState& s) { return !s.screenOn; }},
    {kActivityRequireNetwork, true,
     [](const simkernel::DeviceState& s) { return s.network != simkernel::NetworkState::None; }},
    {kActivityRequireInexpensiveNetwork, true,
     [](const simkernel::DeviceState& s) {
         return s.network == simkernel::NetworkState::Inexpensive;
     }},
};

static bool stateAllows(const Dictionary& criteria, const simkernel::DeviceState& state) {
    for (const auto& row : kStateCriteria) {
        auto it = criteria.find(row.key);
        if (it != criteria.end() && it->second.isBool() && it->second.asBool() == row.when &&
            !row.met(state))
            return false;
    }
    return true;
}

static bool isUnderWay(ActivityState s) {
    return s == ActivityState::Run || s == ActivityState::Continue;
}

static Dictionary message(Op op, const std::string& name) {
    return {{protocol::kOpKey, protocol::opName(op)}, {protocol::kNameKey, name}};
}

ActivityBook::Record& ActivityBook::recordOf(const std::string& owner, const std::string& name) {
    auto [it, added] = records_.try_emplace(Key{owner, name});
    if (added) {
        it->second.owner = owner;
        it->second.name = name;
    }
    return it->second;
}

ActivityBook::Record* ActivityBook::find(const std::string& owner, const std::string& name) {
    auto it = records_.find(Key{owner, name});
    return it == records_.end() ? nullptr : &it->second;
}

void ActivityBook::define(const std::string& owner, const std::string& name,
                          const Dictionary& criteria) {
    applyCriteria(recordOf(owner, name), criteria);
}

void ActivityBook::registerActivity(const std::string& owner, const std::string& name, bool checkIn,
                                    const Dictionary& criteria) {
    Record& r = recordOf(owner, name);
    if (!checkIn) {
        applyCriteria(r, criteria);
        becomeReady(r);
        return;
    }
    // Runs wait for the end of the check-in, which may change the criteria.
    r.ready = false;
    auto m = message(Op::CheckInActivity, name);
    if (!r.criteria.empty())
        m[protocol::kCriteriaKey] = r.criteria;
    hooks_.send(owner, m);
}

void ActivityBook::checkedIn(const std::string& owner, const std::string& name,
                             const Dictionary& criteria) {
    Record& r = recordOf(owner, name);
    applyCriteria(r, criteria);
    becomeReady(r);
}

void ActivityBook::setCriteria(const std::string& owner, const std::string& name,
                               const Dictionary& criteria) {
    if (Record* r = find(owner, name))
        applyCriteria(*r, criteria);
}

// The same criteria again (a daemon registering at each start) keep the schedule they had.
void ActivityBook::applyCriteria(Record& r, const Dictionary& criteria) {
    if (criteria == r.criteria)
        return;
    r.criteria = criteria;
    // Empty criteria take the activity off the schedule. During a run only the stored criteria
    // change; the Done or Defer that ends the run goes by the new ones.
    if (criteria.empty())
        unschedule(r);
    else if (!isUnderWay(r.state))
        schedule(r, firstDelay(criteria));
}

void ActivityBook::becomeReady(Record& r) {
    r.ready = true;
    if (r.pendingRun)
        run(r);
}

bool ActivityBook::setState(const std::string& owner, const std::string& name,
                            ActivityState state) {
    Record* r = find(owner, name);
    // Only a run under way can be reported on, so a second Done or a late Defer changes nothing.
    if (!r || !isUnderWay(r->state))
        return false;
    switch (state) {
    case ActivityState::Continue:
        record(*r, state);
        return true;
    case ActivityState::Defer:
        record(*r, state);
        schedule(*r, secondsOf(r->criteria, kActivityGracePeriod).value_or(kDefaultDeferral));
        return true;
    case ActivityState::Done:
        record(*r, state);
        if (!isRepeating(r->criteria)) {
            // A one-off is over: a later check-in finds no criteria and may register it anew.
            r->criteria.clear();
            unschedule(*r);
        } else if (auto interval = secondsOf(r->criteria, kActivityInterval)) {
            // Counted from Done, not from the last due time, so a long run pushes the next one
            // back.
            schedule(*r, *interval);
        }
        return true;
    default:
        return false;
    }
}

void ActivityBook::ownerGone(const std::string& owner, bool forget) {
    for (auto it = records_.begin(); it != records_.end();) {
        Record& r = it->second;
        if (r.owner != owner) {
            ++it;
            continue;
        }
        r.ready = false;
        if (forget) {
            // Cancelled before the erase, or the timer could later fire for a new record under the
            // same key.
            unschedule(r);
            it = records_.erase(it);
            continue;
        }
        // A run cut short by the process's end comes back like a deferred one.
        if (isUnderWay(r.state)) {
            record(r, ActivityState::Wait);
            schedule(r, secondsOf(r.criteria, kActivityGracePeriod).value_or(kDefaultDeferral));
        }
        ++it;
    }
}

void ActivityBook::schedule(Record& r, Clock::Duration delay) {
    // A record has at most one timer, so a new time replaces the old one and ends any hold for the
    // device state.
    unschedule(r);
    Key key{r.owner, r.name};
    r.timer = loop_.at(Clock::deadline(delay), [this, key] {
        Record* due = find(key.first, key.second);
        if (!due)
            return;
        due->timer = 0;
        comeDue(*due);
    });
}

void ActivityBook::unschedule(Record& r) {
    if (r.timer)
        loop_.cancel(r.timer);
    r.timer = 0;
    r.heldByState = false;
}

void ActivityBook::comeDue(Record& r) {
    if (!stateAllows(r.criteria, deviceState_)) {
        // No timer is left now: setDeviceState() runs the activity once the state fits, unless a
        // new schedule or a run sent through fire() clears the hold first.
        r.heldByState = true;
        return;
    }
    run(r);
}

void ActivityBook::setDeviceState(const simkernel::DeviceState& state) {
    deviceState_ = state;
    // Collected first, since run() calls hooks that could change records_ while it is walked; each
    // key is then looked up again.
    std::vector<Key> released;
    for (auto& [key, r] : records_)
        if (r.heldByState && stateAllows(r.criteria, state))
            released.push_back(key);
    for (const auto& key : released) {
        if (Record* r = find(key.first, key.second)) {
            r->heldByState = false;
            run(*r);
        }
    }
}

void ActivityBook::record(Record& r, ActivityState state) {
    r.state = state;
    if (r.history.size() == kHistoryKept)
        r.history.erase(r.history.begin());
    r.history.push_back(int64_t(state));
}

// A due timer, a released hold, a fire request and a daemon that became ready all end here. Does
// nothing while a run is under way, so runs of one activity don't overlap.
void ActivityBook::run(Record& r) {
    if (isUnderWay(r.state))
        return;
    if (r.ready) {
        auto m = message(Op::RunActivity, r.name);
        m[protocol::kValueKey] = deferAnswer(r.name);
        if (hooks_.send(r.owner, m)) {
            // A run sent early by fire() also uses up the timer set for later; the report at its
            // end decides the next.
            unschedule(r);
            r.pendingRun = false;
            ++r.runCount;
            record(r, ActivityState::Run);
            return;
        }
    }
    // Not ready or not connected: the run is kept for becomeReady(). This is a flag, not a count,
    // so several due times before then give one run.
    r.pendingRun = true;
    hooks_.start(r.owner);
}

bool ActivityBook::hasPendingRun(const std::string& owner) const {
    for (const auto& [key, r] : records_)
        if (r.owner == owner && r.pendingRun)
            return true;
    return false;
}

// Skips the schedule and the device-state check; an empty owner matches the activity under every
// owner.
size_t ActivityBook::fire(const std::string& name, const std::string& owner) {
    std::vector<Key> matching;
    for (auto& [key, r] : records_)
        if (r.name == name && (owner.empty() || r.owner == owner))
            matching.push_back(key);
    for (const auto& key : matching)
        if (Record* r = find(key.first, key.second))
            run(*r);
    return matching.size();
}

// The answer is kept by name for all owners: ready ones are told now, and later runs carry it in
// their message.
void ActivityBook::scriptShouldDefer(const std::string& name, bool answer) {
    deferAnswers_[name] = answer;
    for (auto& [key, r] : records_) {
        if (r.name != name || !r.ready)
            continue;
        auto m = message(Op::DeferAnswer, name);
        m[protocol::kValueKey] = answer;
        hooks_.send(r.owner, m);
    }
}

bool ActivityBook::deferAnswer(const std::string& name) const {
    auto it = deferAnswers_.find(name);
    return it != deferAnswers_.end() && it->second;
}

Array ActivityBook::describe() const {
    Array out;
    for (const auto& [key, r] : records_) {
        out.push_back(Dictionary{
            {protocol::kActivityLabelKey, r.owner},
            {protocol::kActivityNameKey, r.name},
            {protocol::kActivityStateKey, int64_t(r.state)},
            {protocol::kActivityCriteriaKey, r.criteria},
            {protocol::kActivityRunCountKey, r.runCount},
            {protocol::kActivityHistoryKey, Array(r.history.begin(), r.history.end())},
        });
    }
    return out;
}

} // namespace platform::svcmgr
