/*
 * Hands out one logger for each of two categories through atomic pointers. Until
 * JAVMakeLogFacilities() has stored the facilities, each accessor falls back to a plain logger
 * that it makes on first need.
 */
#include "calendarsync/JAVDaemonLog.h"

#include "calendarsync/ZULLog.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace {

constexpr const char* kSubsystem = "com.velbin.agendakitsync";

// Set once by start-up and never released; until then a plain handle of the same name logs.
std::atomic<const platform::log::Logger*> gDaemonFacility{nullptr};
std::atomic<const platform::log::Logger*> gICSFacility{nullptr};

const platform::log::Logger* made(const char* category) {
    // The shared_ptr is itself left on the heap, so the logger's address stays valid until the
    // process ends.
    auto* facility =
        new std::shared_ptr<ZULLogFacility>(ZULLog::facilityWithSubsystem(kSubsystem, category));
    return &(*facility)->ulog_facility();
}

} // namespace

void JAVMakeLogFacilities() {
    static std::once_flag once;
    // When made() throws, call_once does not count the run as done, and a later call tries again.
    std::call_once(once, [] {
        gDaemonFacility = made("daemon");
        gICSFacility = made("ics");
    });
}

const platform::log::Logger& JAVDaemonLog() {
    if (const auto* facility = gDaemonFacility.load())
        return *facility;
    static const auto* plain = new platform::log::Logger(kSubsystem, "daemon");
    return *plain;
}

const platform::log::Logger& JAVICSLog() {
    if (const auto* facility = gICSFacility.load())
        return *facility;
    static const auto* plain = new platform::log::Logger(kSubsystem, "ics");
    return *plain;
}
