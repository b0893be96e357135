#include "platform/svcmgr/Activity.h"

#include "platform/svcmgr/ActivityRegistry.h"
#include "platform/svcmgr/Protocol.h"
#include "platform/svcmgr/SvcmgrConnection.h"

namespace platform::svcmgr {

using protocol::Op;

struct Transition {
    ActivityState from;
    ActivityState to;
};

static constexpr Transition kAllowed[] = {
    {ActivityState::Run, ActivityState::Continue},
    {ActivityState::Run, ActivityState::Defer},
    {ActivityState::Run, ActivityState::Done},
    {ActivityState::Continue, ActivityState::Continue},
    {ActivityState::Continue, ActivityState::Defer},
    {ActivityState::Continue, ActivityState::Done},
};

static Dictionary message(Op op, const std::string& name) {
    return {{protocol::kOpKey, protocol::opName(op)}, {protocol::kNameKey, name}};
}

Activity::Activity(std::string name, std::shared_ptr<dispatch::Queue> queue, Handler handler,
                   Dictionary criteria, bool awaitingCheckIn)
    : name_(std::move(name)), queue_(std::move(queue)), handler_(std::move(handler)),
      criteria_(std::move(criteria)), awaitingCheckIn_(awaitingCheckIn) {}

bool Activity::isAllowed(ActivityState from, ActivityState to) {
    for (const auto& t : kAllowed)
        if (t.from == from && t.to == to)
            return true;
    return false;
}

ActivityState Activity::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

Dictionary Activity::copyCriteria() const {
    std::lock_guard lock(mutex_);
    return criteria_;
}

void Activity::setCriteria(Dictionary criteria) {
    bool checkingIn;
    {
        std::lock_guard lock(mutex_);
        criteria_ = criteria;
        checkingIn = state_ == ActivityState::CheckIn;
    }
    // During check-in the criteria go with the check-in's end.
    if (checkingIn)
        return;
    auto m = message(Op::SetCriteria, name_);
    m[protocol::kCriteriaKey] = std::move(criteria);
    SvcmgrConnection::shared().send(std::move(m));
}

bool Activity::setState(ActivityState state) {
    {
        std::lock_guard lock(mutex_);
        if (!isAllowed(state_, state))
            return false;
        state_ = state;
    }
    auto m = message(Op::SetState, name_);
    m[protocol::kStateKey] = int64_t(state);
    SvcmgrConnection::shared().send(std::move(m));
    return true;
}

bool Activity::shouldDefer() const {
    std::lock_guard lock(mutex_);
    return shouldDefer_;
}

void Activity::setShouldDefer(bool value) {
    std::lock_guard lock(mutex_);
    shouldDefer_ = value;
}

// What svcmgr needs to know of this activity after it (re)connects; empty while the check-in
// handler runs, whose end tells it.
Dictionary Activity::registration() const {
    std::lock_guard lock(mutex_);
    if (state_ == ActivityState::CheckIn)
        return {};
    auto m = message(Op::RegisterActivity, name_);
    m[protocol::kCheckInKey] = awaitingCheckIn_;
    if (!awaitingCheckIn_)
        m[protocol::kCriteriaKey] = criteria_;
    return m;
}

void Activity::checkIn(Dictionary kept) {
    {
        std::lock_guard lock(mutex_);
        if (!awaitingCheckIn_)
            return;
        awaitingCheckIn_ = false;
        criteria_ = std::move(kept);
        state_ = ActivityState::CheckIn;
    }
    queue_->async([self = shared_from_this()] {
        self->handler_(*self);
        auto m = message(Op::CheckedIn, self->name_);
        {
            std::lock_guard lock(self->mutex_);
            self->state_ = ActivityState::Wait;
            m[protocol::kCriteriaKey] = self->criteria_;
        }
        SvcmgrConnection::shared().send(std::move(m));
    });
}

void Activity::run(bool shouldDefer) {
    {
        std::lock_guard lock(mutex_);
        state_ = ActivityState::Run;
        shouldDefer_ = shouldDefer;
    }
    queue_->async([self = shared_from_this()] {
        self->handler_(*self);
        if (self->state() == ActivityState::Run)
            self->setState(ActivityState::Done);
    });
}

std::shared_ptr<Activity> registerActivity(const std::string& name, const Dictionary& criteria,
                                           std::shared_ptr<dispatch::Queue> queue,
                                           Activity::Handler handler) {
    auto activity =
        std::make_shared<Activity>(name, std::move(queue), std::move(handler), criteria, false);
    ActivityRegistry::shared().add(activity, false);
    return activity;
}

std::shared_ptr<Activity> registerActivity(const std::string& name, ActivityCheckIn,
                                           std::shared_ptr<dispatch::Queue> queue,
                                           Activity::Handler handler) {
    auto activity =
        std::make_shared<Activity>(name, std::move(queue), std::move(handler), Dictionary{}, true);
    ActivityRegistry::shared().add(activity, true);
    return activity;
}

} // namespace platform::svcmgr
