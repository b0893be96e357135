#include "migrator/RelocatekitPlugin.h"

#include "migrator/KQDiagnostics.h"
#include "platform/devinfo/DeviceInformation.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/dispatch/TimerSource.h"
#include "platform/log/Format.h"
#include "platform/migration/KQEnvironment.h"
#include "platform/migration/KQLog.h"
#include "platform/migration/KQMigrationPluginWrapperConnection.h"
#include "platform/prefs/Preferences.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <optional>

namespace carryover {

using platform::migration::KQMigrationPluginWrapperConnection;

namespace {

// What one run's two handlers share; touched only on the run's serial queue.
struct RunState {
    int state = 0; // 0 running, 1 watchdogged, 2 completed
    std::shared_ptr<KQIncident> incident;
    bool needsRetry = false;
    std::shared_ptr<platform::dispatch::TimerSource> timer;
};

std::mutex watchdogPreferenceMutex;
std::optional<bool> watchdogPreference;

// A number as the log and the incident texts print one: 30, 0.5.
std::string numberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

platform::Clock::Duration seconds(double s) {
    return std::chrono::duration_cast<platform::Clock::Duration>(std::chrono::duration<double>(s));
}

} // namespace

RelocatekitPlugin::RelocatekitPlugin(std::string identifier, Rep fileSystemRep, bool isUserAgnostic)
    : identifier_(std::move(identifier)), rep_(std::move(fileSystemRep)),
      additionalDescription_(rep_ ? rep_->name() : "<absent plugin>"),
      isUserAgnostic_(isUserAgnostic) {}

std::string RelocatekitPlugin::description() const {
    std::string extra = additionalDescription_;
    if (isUserAgnostic_)
        extra += extra.empty() ? "user-agnostic" : ", user-agnostic";
    return extra.empty() ? identifier_ : identifier_ + " (" + extra + ")";
}

bool RelocatekitPlugin::_shouldWatchdogPluginsAfterTimeout() {
    std::lock_guard lock(watchdogPreferenceMutex);
    if (!watchdogPreference) {
        const char* domain = platform::migration::kKQMigrationPreferencesDomain;
        platform::prefs::appSynchronize(domain, platform::prefs::kRootUser);
        bool valid = false;
        bool value = platform::prefs::getAppBooleanValue(kKQWatchdogPluginsAfterTimeoutKey, domain,
                                                         &valid, platform::prefs::kRootUser);
        watchdogPreference = valid ? value : true;
    }
    return *watchdogPreference;
}

void RelocatekitPlugin::resetWatchdogPreferenceForTesting() {
    std::lock_guard lock(watchdogPreferenceMutex);
    watchdogPreference.reset();
}

std::shared_ptr<KQIncident>
RelocatekitPlugin::performMigrationWithContext(const platform::Value& context) {
    bool needsRetry = false;
    auto incident = _performOneMigrationWithContext(context, &needsRetry);
    for (int retry = 0; retry < 2 && !incident && needsRetry; ++retry) {
        _KQLogFunc(3, "Will retry out-of-process execution for %@", description());
        needsRetry = false;
        incident = _performOneMigrationWithContext(context, &needsRetry);
    }
    if (incident || !needsRetry)
        return incident;
    incident = KQIncident::incidentWithKind(
        kKQIncidentKindCrashed, rep_, platform::log::format("%@ \u2014 Crashed", description()));
    KQDiagnostics::sharedInstance().captureDiagnosticsForIncident(*incident, true);
    return incident;
}

std::shared_ptr<KQIncident>
RelocatekitPlugin::_performOneMigrationWithContext(const platform::Value& context,
                                                   bool* needsRetry) {
    double timeout = _shouldWatchdogPluginsAfterTimeout() ? timeout_ : 0;
    auto connection = KQMigrationPluginWrapperConnection::connection();
    connection->resume();
    auto queue = platform::dispatch::Queue::serial(kKQPluginCompletionQueueName);
    auto run = std::make_shared<RunState>();
    std::string plugin = description();
    Rep rep = rep_;

    if (timeout > 0) {
        run->timer = platform::dispatch::TimerSource::create(queue);
        run->timer->setTimer(seconds(timeout), std::nullopt, seconds(timeout));
        // Copies only: an event already queued behind the completion may run after this
        // call has returned, and then finds the run no longer at 0.
        run->timer->setEventHandler([run, connection, plugin, rep, timeout] {
            if (run->state != 0)
                return;
            run->state = 1;
            pid_t pid = connection->pid();
            _KQLogFunc(3, "Out-of-process execution will watchdog %@ pid %@ after %@ seconds",
                       plugin, platform::Value(int64_t(pid)), numberText(timeout));
            if (QDGetBoolAnswer("InternalBuild"))
                _KQLogFunc(3,
                           "(Internal Only) You can disable the watchdog as mobile: defaults write "
                           "com.velbin.migration KQWatchdogPluginsAfterTimeout -bool NO");
            if (pid == 0) {
                run->incident = KQIncident::incidentWithKind(
                    kKQIncidentKindPluginWatchdog, rep,
                    platform::log::format(
                        "%@ - Attempted watchdog failed (couldn't find the pid) after %@ seconds",
                        plugin, numberText(timeout)));
                KQDiagnostics::sharedInstance().captureDiagnosticsForIncident(*run->incident,
                                                                              false);
                return;
            }
            run->incident = KQIncident::incidentWithKind(
                kKQIncidentKindPluginWatchdog, rep,
                platform::log::format("%@ - Got Watchdogged, pid %@, after %@ seconds", plugin,
                                      platform::Value(int64_t(pid)), numberText(timeout)));
            // The stackshot shows the hung process, so it comes before the kill.
            KQDiagnostics::sharedInstance().captureDiagnosticsForIncident(*run->incident, false);
            connection->sendSignal(SIGKILL);
        });
        run->timer->resume();
    }

    // Shared, so the completion's signal never touches a semaphore that has gone.
    auto finished = std::make_shared<platform::dispatch::Semaphore>();
    connection->runPluginAtPath(
        rep_ ? rep_->path() : std::string(), context,
        [queue, run, plugin, rep, finished](bool success, std::optional<platform::Error> error) {
            queue->async([run, plugin, rep, success, error, finished] {
                if (run->timer)
                    run->timer->cancel();
                if (run->state == 0)
                    run->state = 2;
                if (!success) {
                    if (run->state == 1) {
                        _KQLogFunc(3, "Out-of-process execution did get watchdogged for %@ with %@",
                                   plugin, error ? *error : platform::Error());
                    } else if (error) {
                        _KQLogFunc(3, "Out-of-process execution did fail for %@ with %@", plugin,
                                   *error);
                        run->needsRetry = true;
                    } else {
                        run->incident = KQIncident::incidentWithKind(
                            kKQIncidentKindReturnedNo, rep,
                            platform::log::format("%@ - Returned NO from -performMigration:",
                                                  plugin));
                        KQDiagnostics::sharedInstance().captureDiagnosticsForIncident(
                            *run->incident, true);
                    }
                }
                finished->signal();
            });
        });
    finished->wait();
    connection->invalidate();
    // The semaphore orders the completion's writes before these reads.
    if (needsRetry)
        *needsRetry = run->needsRetry;
    return run->incident;
}

} // namespace carryover
