/*
 * Describes the daemon to the service manager and installs that description.
 * JAVInstallServiceDefinition feeds the built-in program path to JAVServiceDefinition and passes
 * the resulting dictionary to the platform installer, returning its status unchanged. Nothing here
 * starts the daemon; the dictionary only says what may wake it.
 */
#include "calendarsync/launch/JAVServiceDefinition.h"

#include "calendarsync/daemon/JAVDaemon.h"
#include "platform/caldb/CalendarDatabase.h"
#include "platform/daemon/InstallDefinition.h"
#include "platform/hop/HOPConstants.h"

namespace agendamirrord {

using platform::Dictionary;

namespace {

// The notifications the daemon acts on, then the ones its preferences observer mirrors.
constexpr const char* kLaunchNotifications[] = {
    __CalDatabaseChangedNotification,
    JAVDaemon::kTestingNotification,
    JAVDaemon::kMigrationDidFinish,
    JAVDaemon::kSignificantTimeChange,
    JAVDaemon::kClientPurged,
    JAVDaemon::kDefaultCalendarChanged,
    "CalEventDeclineEventPrefChanged",
    "CalEventShowInviteeDeclinesPrefChanged",
    "CalEventDeclineEventPrefChangedRebroadcast",
    "CalEventShowInviteeDeclinesPrefChangedRebroadcast",
    "LastDeselectedCalendarSyncHashes",
    "kCalTimeZonePrefChangedDistributedNotification",
    "overlayCalendarID",
};

} // namespace

Dictionary JAVServiceDefinition(const std::string& program) {
    const Dictionary services{{kJAVMutatorService, true}, {kJAVStatusReporterService, true}};
    Dictionary events;
    // Each name serves as both the event's key and the notification to listen for, so a name
    // listed twice would still give one entry. The HOP launch entry differs: its key is
    // kHOPLaunch, while its notification is derived from kJAVSyncService.
    for (const char* name : kLaunchNotifications)
        events[name] = Dictionary{{"Notification", name}};
    // hopd raises it for a phone's message to the sync service while the daemon is not running.
    events[JAVDaemon::kHOPLaunch] =
        Dictionary{{"Notification", platform::hop::HOPLaunchNotification(kJAVSyncService)}};
    return Dictionary{{"Identifier", kJAVServiceLabel},
                      {"Executable", program},
                      {"Services", services},
                      {"WakeEvents", Dictionary{{JAVDaemon::kEventStream, events}}},
                      {"StartOnRequest", true},
                      {"StartWhenLoaded", false},
                      {"RestartOnExit", false}};
}

// The path is a macro fixed when the program is built, so an installed definition does not follow
// a program that is moved later.
std::string JAVBuiltProgramPath() {
    return AGENDAMIRRORD_PROGRAM_PATH;
}

platform::Status JAVInstallServiceDefinition(const std::string& hostRoot) {
    return platform::daemon::installDefinition(hostRoot, JAVServiceDefinition(JAVBuiltProgramPath()));
}

} // namespace agendamirrord
