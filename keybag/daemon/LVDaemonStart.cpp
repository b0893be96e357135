/*
 * Carries out the start-up steps of the long-running daemon and handles the event that reports the
 * first unlock. lv_make_wiring builds the user-switch server and the environment as one
 * process-long object, which lv_load_user_sessions and lv_serve then draw on. Matching events
 * reach lv_handle_matching_event on a global queue, so that handler can run beside the other
 * steps. The queues must exist before the wiring is built, because the server is given the
 * userSession queue there.
 */
#include "keybag/daemon/LVDaemonState.h"
#include "keybag/daemon/LVNotificationPort.h"
#include "keybag/daemon/LVQueues.h"
#include "keybag/daemon/LVStartup.h"
#include "keybag/front/LVFileUtilities.h"
#include "keybag/front/LVLog.h"
#include "keybag/keystore/LVKeyBagLog.h"
#include "keybag/lifecycle/LVUserSwitchNow.h"
#include "keybag/runekeep/LVRunekeepAccess.h"
#include "keybag/runekeep/LVRunekeepHealth.h"
#include "keybag/service/LVTUBEService.h"
#include "keybag/sessions/LVUserLookupService.h"
#include "keybag/userswitch/RDPreferences.h"
#include "keybag/userswitch/RDServer.h"
#include "keybag/userswitch/RDUserSwitchService.h"
#include "platform/daemon/Daemon.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/DevicePath.h"
#include "platform/svcmgr/EventStream.h"

#include <cerrno>
#include <cstdio>
#include <syslog.h>
#include <unistd.h>

namespace lockvaultd {

namespace {

constexpr const char* kDiskLogName = "com.velbin.mobile.lockvaultd";
constexpr const char* kDiskLogPath = "/var/logs/lockvaultd.log";
constexpr int kDiskLogLevel = 3;
constexpr int kDiskLogFiles = 3;
constexpr uint64_t kDiskLogSize = 1048576;

struct BackupDatabase {
    const char* path;
};

constexpr BackupDatabase kBackupDatabases[] = {
    {"/private/var//keybags/backup/backup_keys_cache.db"},
    {"/private/var//keybags/backup/backup_keys_cache_old.db"},
};

void say(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// Joins the names with a comma and a space, with no separator before the first:
// volumes.maintainDirStats and switchToUser give "volumes.maintainDirStats, switchToUser".
std::string missingText(const std::vector<std::string>& missing) {
    std::string text;
    for (const auto& name : missing)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

} // namespace

// Returns at once unless the name is a string equal to kLVFirstUnlockEvent, so other events on the
// same stream change nothing.
void lv_handle_matching_event(const platform::Dictionary& event) {
    auto name = event.find(platform::svcmgr::kEventNameKey);
    if (name == event.end() || !name->second.isString() ||
        name->second.asString() != kLVFirstUnlockEvent)
        return;
    lv_set_first_unlock_seen();
    for (const auto& database : kBackupDatabases) {
        // An answer of 0 means the file could not be moved to class C, so that database is
        // deleted; each file is judged apart from the other.
        if (move_fileToClassC(database.path, true, false) == 0)
            ::unlink(platform::DevicePath(database.path).c_str());
    }
}

void lv_install_log_routines() {
    set_log_function(lockvaultd_logv);
    set_logv_function(lockvaultd_logv);
}

LVDaemonWiring& lv_make_wiring(platform::daemon::Daemon& daemon) {
    // Allocated once and never deleted, so the address of env.syncBubble given to the server stays
    // valid. env is filled in only afterwards, since its callbacks capture the server; until then
    // the server points at an empty environment and must not call through it.
    static auto* wiring = new LVDaemonWiring();
    wiring->server = RDServer::create(
        {lv_queues().userSession, USRSwitchNow, RDSetUserPreferences, &wiring->env.syncBubble});
    wiring->env = lv_make_environment(wiring->server);
    auto missing = lv_missing_collaborators(wiring->env);
    if (!missing.empty())
        daemon.fail("no " + missingText(missing) + " in the daemon's environment",
                    platform::Error::posix(EINVAL, "incomplete environment"));
    return *wiring;
}

void lv_load_user_sessions(const LVDaemonWiring& wiring) {
    say("****** SATRTING LOCKVAULTD  ****\n");
    setupUserSessionStart(wiring.env.volumes, wiring.env.syncBubble);
    say("****** LOCKVAULTD SESSION SETUP DONE  ****\n");
}

bool lv_queues_are_made() {
    if (lv_queues().passcode && lv_queues().database)
        return true;
    lockvaultd_log("main", "Can't create dispatch resources.");
    return false;
}

void lv_listen_to_key_store() {
    // A failed registration is only logged; the stream handler is still set, so the first-unlock
    // event is handled without the port.
    if (lv_register_notification_port() != 0)
        lockvaultd_log("main", "Can't register for notifications with VelbinKeyStore");
    platform::svcmgr::setEventStreamHandler(
        kLVNotificationMatchingStream, platform::dispatch::globalQueue(), lv_handle_matching_event);
}

void lv_serve(platform::daemon::Daemon& daemon, const LVDaemonWiring& wiring) {
    lv_serve_keybag(daemon, wiring.env);
    RDServeUserSwitch(daemon, wiring.server, wiring.env.syncBubble);
    lv_serve_user_lookup(daemon);
}

void lv_open_disk_log(platform::daemon::Daemon& daemon) {
    ::openlog("lockvaultd", LOG_PID, LOG_DAEMON);
    QLLogHandle* handle = daemon.openLog({kDiskLogName, platform::DevicePath(kDiskLogPath),
                                          kDiskLogLevel, kDiskLogFiles, kDiskLogSize});
    lv_install_log_routines();
    lockvaultd_set_disk_log(handle);
}

void lv_start_secure_element() {
    if (is_runekeep_supported())
        startRunekeep();
    else
        lockvaultd_log("main", "runekeep not suported");
}

} // namespace lockvaultd
