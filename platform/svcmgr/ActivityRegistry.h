#pragma once

#include "platform/foundation/Value.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace platform::svcmgr {

class Activity;

// This process's activities by name, and the link between them and svcmgr's messages.
class ActivityRegistry {
public:
    static ActivityRegistry& shared();

    ActivityRegistry(const ActivityRegistry&) = delete;
    ActivityRegistry& operator=(const ActivityRegistry&) = delete;

    void add(const std::shared_ptr<Activity>& activity, bool checkIn);

private:
    ActivityRegistry();

    std::shared_ptr<Activity> find(const Dictionary& message);
    void announceAll();

    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Activity>> activities_;
};

} // namespace platform::svcmgr
