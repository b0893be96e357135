#include "platform/coaching/VTLogging.h"

#include <mutex>

namespace {

constexpr const char* kSubsystem = "com.velbin.healthservices";

struct Logs {
    platform::log::Logger coaching{kSubsystem, "Coaching"};
    platform::log::Logger achievements{kSubsystem, "Achievements"};
    platform::log::Logger legacy{kSubsystem, "Legacy"};
};

const Logs& logs() {
    static const Logs* made = new Logs;
    return *made;
}

} // namespace

void _VTInitializeLogging() {
    static std::once_flag once;
    std::call_once(once, [] { logs(); });
}

const platform::log::Logger& VTLogCoaching() {
    return logs().coaching;
}

const platform::log::Logger& VTLogAchievements() {
    return logs().achievements;
}

const platform::log::Logger& VTLogLegacy() {
    return logs().legacy;
}
