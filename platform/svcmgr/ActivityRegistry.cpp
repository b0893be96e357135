#include "platform/svcmgr/ActivityRegistry.h"

#include "platform/svcmgr/Activity.h"
#include "platform/svcmgr/SvcmgrConnection.h"

#include <vector>

namespace platform::svcmgr {

using protocol::Op;

ActivityRegistry& ActivityRegistry::shared() {
    static auto* registry = new ActivityRegistry();
    return *registry;
}

ActivityRegistry::ActivityRegistry() {
    auto& connection = SvcmgrConnection::shared();
    connection.setHandler(Op::CheckInActivity, [this](const Dictionary& m) {
        if (auto activity = find(m))
            activity->checkIn(getOr<Dictionary>(m, protocol::kCriteriaKey, {}));
    });
    connection.setHandler(Op::RunActivity, [this](const Dictionary& m) {
        if (auto activity = find(m))
            activity->run(getOr(m, protocol::kValueKey, false));
    });
    connection.setHandler(Op::DeferAnswer, [this](const Dictionary& m) {
        if (auto activity = find(m))
            activity->setShouldDefer(getOr(m, protocol::kValueKey, false));
    });
    connection.addReconnectHook([this] { announceAll(); });
}

std::shared_ptr<Activity> ActivityRegistry::find(const Dictionary& message) {
    auto name = message.find(protocol::kNameKey);
    if (name == message.end() || !name->second.isString())
        return nullptr;
    std::lock_guard lock(mutex_);
    auto it = activities_.find(name->second.asString());
    return it == activities_.end() ? nullptr : it->second;
}

void ActivityRegistry::add(const std::shared_ptr<Activity>& activity, bool checkIn) {
    {
        std::lock_guard lock(mutex_);
        activities_[activity->name()] = activity;
    }
    bool sent = SvcmgrConnection::shared().send(activity->registration());
    // Without svcmgr the check-in still happens, with no kept criteria, so that the daemon's
    // start-up goes the same way; the criteria reach svcmgr once it is there.
    if (checkIn && !sent)
        activity->checkIn({});
}

void ActivityRegistry::announceAll() {
    std::vector<std::shared_ptr<Activity>> all;
    {
        std::lock_guard lock(mutex_);
        for (auto& [name, activity] : activities_)
            all.push_back(activity);
    }
    for (auto& activity : all)
        if (auto m = activity->registration(); !m.empty())
            SvcmgrConnection::shared().send(std::move(m));
}

} // namespace platform::svcmgr
