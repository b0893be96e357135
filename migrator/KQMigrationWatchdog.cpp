/*
 * Takes repeated stackshots of a migration that overruns, from a timer on the main queue. The
 * thread that runs the plug-ins stores the current plug-in's description, and the timer's handler
 * reads it through a mutex-guarded block that both share. resume() starts delivery, and cancel()
 * or the destructor ends it.
 */
#include "migrator/KQMigrationWatchdog.h"

#include "migrator/KQDiagnostics.h"
#include "migrator/KQIncident.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/log/Format.h"
#include "platform/migration/KQLog.h"

#include <chrono>
#include <cstdint>

namespace carryover {

KQMigrationWatchdog::KQMigrationWatchdog(double estimatedMigrationTime) {
    timer_ = platform::dispatch::TimerSource::create(platform::dispatch::MainQueue::shared());
    // The fraction is cut before multiplying: an estimate of 100.7 s becomes 160 s and a first
    // shot at 800 s, while an estimate of 0 still allows 300 s.
    auto first = std::chrono::seconds(int64_t(estimatedMigrationTime + 60)) * 5;
    timer_->setTimer(std::chrono::duration_cast<platform::Clock::Duration>(first),
                     std::chrono::seconds(120), std::chrono::seconds(10));
    // Held weakly, so a firing that arrives after the watchdog is gone finds nothing to lock and
    // does nothing.
    std::weak_ptr<Shared> shared = shared_;
    timer_->setEventHandler([shared] {
        if (auto alive = shared.lock())
            takeStackshot(*alive);
    });
}

KQMigrationWatchdog::~KQMigrationWatchdog() {
    cancel();
}

void KQMigrationWatchdog::resume() {
    timer_->resume();
}

void KQMigrationWatchdog::cancel() {
    if (!timer_->isCancelled())
        timer_->cancel();
}

void KQMigrationWatchdog::setCurrentMigrationPluginDescription(const std::string& description) {
    std::lock_guard lock(shared_->mutex);
    shared_->currentMigrationPluginDescription = description;
}

std::string KQMigrationWatchdog::currentMigrationPluginDescription() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->currentMigrationPluginDescription;
}

void KQMigrationWatchdog::_takeStackshot() {
    takeStackshot(*shared_);
}

void KQMigrationWatchdog::takeStackshot(const Shared& shared) {
    // Copied so that the lock is free during logging and capture, and the migrating thread can
    // move on to its next plug-in.
    std::string plugin;
    {
        std::lock_guard lock(shared.mutex);
        plugin = shared.currentMigrationPluginDescription;
    }
    _KQLogFunc(
        3,
        "Migration incomplete after the estimated migration time. Taking a stackshot in case "
        "migration is hung or deadlocked. Plugin: %@",
        plugin);
    auto incident = KQIncident::incidentWithKind(
        kKQIncidentKindMigrationWatchdog, nullptr,
        platform::log::format(
            "Migration time exceeded estimated duration, and migration might be hung "
            "or deadlocked. Plugin: %@",
            plugin));
    // The migration goes on; the incident is for the stackshot alone.
    KQDiagnostics::sharedInstance().captureDiagnosticsForIncident(*incident, true);
}

} // namespace carryover
