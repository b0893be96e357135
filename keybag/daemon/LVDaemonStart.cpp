#include "keybag/daemon/LVDaemonState.h"
#include "keybag/daemon/LVEnvironment.h"
#include "keybag/daemon/LVNotificationPort.h"
#include "keybag/daemon/LVQueues.h"
#include "keybag/daemon/LVStartup.h"
#include "keybag/front/LVFileUtilities.h"
#include "keybag/front/LVHostFlags.h"
#include "keybag/front/LVLog.h"
#include "keybag/keystore/LVKeyBagLog.h"
#include "keybag/lifecycle/LVUserSwitchNow.h"
#include "keybag/runekeep/LVRunekeepAccess.h"
#include "keybag/runekeep/LVRunekeepHealth.h"
#include "keybag/service/LVTUBEListener.h"
#include "keybag/sessions/LVUserLookupService.h"
#include "keybag/userswitch/RDPreferences.h"
#include "keybag/userswitch/RDServer.h"
#include "keybag/userswitch/RDTUBEListener.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/DevicePath.h"
#include "platform/log/RotatingLog.h"
#include "platform/svcmgr/EventStream.h"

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

void installLogRoutines() {
    set_log_function(lockvaultd_logv);
    set_logv_function(lockvaultd_logv);
}

void openDiskLog() {
    ::openlog("lockvaultd", LOG_PID, LOG_DAEMON);
    QLLogHandle* handle = QLLogOpen(kDiskLogName, kDiskLogLevel);
    if (handle)
        QLLogEnableDiskLogging(handle, platform::DevicePath(kDiskLogPath), kDiskLogFiles,
                               kDiskLogSize);
    installLogRoutines();
    lockvaultd_set_disk_log(handle);
}

} // namespace

void lv_handle_matching_event(const platform::Dictionary& event) {
    auto name = event.find(platform::svcmgr::kEventNameKey);
    if (name == event.end() || !name->second.isString() ||
        name->second.asString() != kLVFirstUnlockEvent)
        return;
    lv_set_first_unlock_seen();
    for (const auto& database : kBackupDatabases) {
        if (move_fileToClassC(database.path, true, false) == 0)
            ::unlink(platform::DevicePath(database.path).c_str());
    }
}

namespace {

// The user-switch server and the environment refer to each other: both live as long as the
// process.
struct Wiring {
    LVEnvironment env;
    std::shared_ptr<RDServer> server;
};

Wiring& makeWiring() {
    static auto* wiring = new Wiring();
    wiring->server = RDServer::create(
        {lv_queues().userSession, USRSwitchNow, RDSetUserPreferences, &wiring->env.syncBubble});
    wiring->env = lv_make_environment(wiring->server);
    return *wiring;
}

bool environmentIsWhole(const LVEnvironment& env) {
    auto missing = lv_missing_collaborators(env);
    for (const auto& name : missing)
        lockvaultd_log("main", "no %s in the daemon's environment", name);
    return missing.empty();
}

} // namespace

int lockvaultd_daemon() {
    installLogRoutines();
    lv_make_queues(is_multiuser_device());
    Wiring& wiring = makeWiring();
    if (!environmentIsWhole(wiring.env))
        return kLVExitEnvironment;
    say("****** SATRTING LOCKVAULTD  ****\n");
    setupUserSessionStart(wiring.env.volumes, wiring.env.syncBubble);
    say("****** LOCKVAULTD SESSION SETUP DONE  ****\n");
    if (!lv_queues().passcode || !lv_queues().database) {
        lockvaultd_log("main", "Can't create dispatch resources.");
        return kLVExitResources;
    }
    if (lv_register_notification_port() != 0)
        lockvaultd_log("main", "Can't register for notifications with VelbinKeyStore");
    platform::svcmgr::setEventStreamHandler(
        kLVNotificationMatchingStream, platform::dispatch::globalQueue(), lv_handle_matching_event);
    start_keybag_tube_listener(wiring.env);
    static auto* userSwitch =
        new std::shared_ptr<RDTUBEListener>(RDTUBEListener::start(wiring.server, wiring.env.syncBubble));
    static auto* lookup = new std::shared_ptr<platform::tube::Listener>(start_libqwery_muser_service());
    (void)userSwitch;
    (void)lookup;
    openDiskLog();
    if (is_runekeep_supported())
        startRunekeep();
    else
        lockvaultd_log("main", "runekeep not suported");
    platform::dispatch::runMain();
}

} // namespace lockvaultd
