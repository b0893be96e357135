#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace platform::notify {

enum class BQNotificationSuspensionBehavior {
    Drop = 1,
    Coalesce = 2,
    Hold = 3,
    DeliverImmediately = 4,
};

class BQNotificationCenter;

using BQNotificationCallback =
    std::function<void(BQNotificationCenter& center, const void* observer, const std::string& name,
                       const void* object, const Dictionary& userInfo)>;

// The process-wide centre: names posted by any process on the device reach every observer
// of them here, on the centre's own serial queue, as soon as they arrive (a process here is
// never suspended, so every behaviour delivers at once). Over the notification hub.
class BQNotificationCenter {
public:
    static BQNotificationCenter& processWide();

    BQNotificationCenter(const BQNotificationCenter&) = delete;
    BQNotificationCenter& operator=(const BQNotificationCenter&) = delete;

    // `observer` and `object` only key the removal; either may be null.
    void addObserver(const void* observer, BQNotificationCallback callback, const std::string& name,
                     const void* object, BQNotificationSuspensionBehavior behavior);
    // Every registration of this observer for the name (all names when it is empty) and object.
    // Once it returns, their callbacks are not called again.
    void removeObserver(const void* observer, const std::string& name, const void* object);
    // To every process's observers of the name.
    void postNotification(const std::string& name, const Dictionary& userInfo = {});

private:
    struct Registration;

    BQNotificationCenter();
    void deliver(uint64_t id, const std::string& name, const Dictionary& userInfo);

    std::shared_ptr<dispatch::Queue> queue_;
    std::mutex mutex_;
    uint64_t nextId_ = 1;
    std::map<uint64_t, std::shared_ptr<Registration>> registrations_;
};

BQNotificationCenter& BQNotificationCenterGetProcessWideNotifyCenter();
void BQNotificationCenterAddObserver(BQNotificationCenter& center, const void* observer,
                                     BQNotificationCallback callback, const std::string& name,
                                     const void* object, BQNotificationSuspensionBehavior behavior);
void BQNotificationCenterRemoveObserver(BQNotificationCenter& center, const void* observer,
                                        const std::string& name, const void* object);
void BQNotificationCenterPostNotification(BQNotificationCenter& center, const std::string& name,
                                          const Dictionary& userInfo);

} // namespace platform::notify
