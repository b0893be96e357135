#include "platform/app/JXUserActivity.h"

#include <mutex>

namespace platform::app {

namespace {

struct Activities {
    std::mutex mutex;
    const JXUserActivity* current = nullptr;
    std::vector<JXUserActivity::Event> events;
};

Activities& activities() {
    static Activities a;
    return a;
}

} // namespace

JXUserActivity::JXUserActivity(std::string activityType) : type_(std::move(activityType)) {}

JXUserActivity::~JXUserActivity() {
    std::lock_guard lock(activities().mutex);
    if (activities().current == this)
        activities().current = nullptr;
}

void JXUserActivity::record(const char* call) {
    activities().events.push_back({call, type_});
}

void JXUserActivity::becomeCurrent() {
    std::lock_guard lock(activities().mutex);
    record("becomeCurrent");
    if (valid_)
        activities().current = this;
}

void JXUserActivity::resignCurrent() {
    std::lock_guard lock(activities().mutex);
    record("resignCurrent");
    if (activities().current == this)
        activities().current = nullptr;
}

void JXUserActivity::invalidate() {
    std::lock_guard lock(activities().mutex);
    record("invalidate");
    valid_ = false;
    if (activities().current == this)
        activities().current = nullptr;
}

bool JXUserActivity::isCurrent() const {
    std::lock_guard lock(activities().mutex);
    return activities().current == this;
}

bool JXUserActivity::isValid() const {
    std::lock_guard lock(activities().mutex);
    return valid_;
}

std::vector<JXUserActivity::Event> JXUserActivity::recordedEvents() {
    std::lock_guard lock(activities().mutex);
    return activities().events;
}

void JXUserActivity::clearRecordedEvents() {
    std::lock_guard lock(activities().mutex);
    activities().events.clear();
}

std::string JXUserActivity::currentActivityType() {
    std::lock_guard lock(activities().mutex);
    return activities().current ? activities().current->type_ : "";
}

} // namespace platform::app
