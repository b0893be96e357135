#include "platform/notify/BQNotificationCenter.h"

#include "platform/notify/Notify.h"

#include <vector>

namespace platform::notify {

struct BQNotificationCenter::Registration {
    const void* observer;
    const void* object;
    std::string name;
    BQNotificationCallback callback;
    int token = 0;
};

BQNotificationCenter& BQNotificationCenter::processWide() {
    static auto* center = new BQNotificationCenter;
    return *center;
}

BQNotificationCenter::BQNotificationCenter()
    : queue_(dispatch::Queue::serial("com.velbin.notify.processwide")) {}

void BQNotificationCenter::addObserver(const void* observer, BQNotificationCallback callback,
                                       const std::string& name, const void* object,
                                       BQNotificationSuspensionBehavior) {
    if (!callback || name.empty())
        return;
    auto registration =
        std::make_shared<Registration>(Registration{observer, object, name, std::move(callback)});
    uint64_t id = 0;
    {
        std::lock_guard lock(mutex_);
        id = nextId_++;
        registrations_[id] = registration;
    }
    int token = 0;
    registerWithUserInfo(
        name, queue_,
        [this, id](const std::string& posted, const Dictionary& userInfo) {
            deliver(id, posted, userInfo);
        },
        &token);
    std::lock_guard lock(mutex_);
    registration->token = token;
}

void BQNotificationCenter::removeObserver(const void* observer, const std::string& name,
                                          const void* object) {
    std::vector<int> tokens;
    {
        std::lock_guard lock(mutex_);
        for (auto it = registrations_.begin(); it != registrations_.end();) {
            const Registration& r = *it->second;
            const bool matches =
                r.observer == observer && r.object == object && (name.empty() || r.name == name);
            if (!matches) {
                ++it;
                continue;
            }
            tokens.push_back(r.token);
            it = registrations_.erase(it);
        }
    }
    for (int token : tokens)
        notify_cancel(token);
}

void BQNotificationCenter::postNotification(const std::string& name, const Dictionary& userInfo) {
    postWithUserInfo(name, userInfo);
}

void BQNotificationCenter::deliver(uint64_t id, const std::string& name,
                                   const Dictionary& userInfo) {
    std::shared_ptr<Registration> registration;
    {
        std::lock_guard lock(mutex_);
        auto it = registrations_.find(id);
        if (it == registrations_.end())
            return;
        registration = it->second;
    }
    registration->callback(*this, registration->observer, name, registration->object, userInfo);
}

BQNotificationCenter& BQNotificationCenterGetProcessWideNotifyCenter() {
    return BQNotificationCenter::processWide();
}

void BQNotificationCenterAddObserver(BQNotificationCenter& center, const void* observer,
                                     BQNotificationCallback callback, const std::string& name,
                                     const void* object,
                                     BQNotificationSuspensionBehavior behavior) {
    center.addObserver(observer, std::move(callback), name, object, behavior);
}

void BQNotificationCenterRemoveObserver(BQNotificationCenter& center, const void* observer,
                                        const std::string& name, const void* object) {
    center.removeObserver(observer, name, object);
}

void BQNotificationCenterPostNotification(BQNotificationCenter& center, const std::string& name,
                                          const Dictionary& userInfo) {
    center.postNotification(name, userInfo);
}

} // namespace platform::notify
