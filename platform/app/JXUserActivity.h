#pragma once

#include <string>
#include <vector>

namespace platform::app {

// A hand-off activity: what the wearer is doing, offered to nearby devices while current.
// At most one is current in the process. Every call is recorded, for tests; any thread may
// make them.
class JXUserActivity {
public:
    explicit JXUserActivity(std::string activityType);
    ~JXUserActivity();
    JXUserActivity(const JXUserActivity&) = delete;
    JXUserActivity& operator=(const JXUserActivity&) = delete;

    const std::string& activityType() const { return type_; }
    void becomeCurrent();
    void resignCurrent();
    // For good: it never becomes current again.
    void invalidate();
    bool isCurrent() const;
    bool isValid() const;

    struct Event {
        std::string call; // "becomeCurrent", "resignCurrent", "invalidate"
        std::string activityType;
        bool operator==(const Event&) const = default;
    };
    static std::vector<Event> recordedEvents();
    static void clearRecordedEvents();
    // The type of the current activity, or "" when none is.
    static std::string currentActivityType();

private:
    void record(const char* call);

    const std::string type_;
    bool valid_ = true;
};

} // namespace platform::app
