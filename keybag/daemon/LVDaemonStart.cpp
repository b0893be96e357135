#include "keybag/daemon/LVDaemonState.h"
#include "keybag/daemon/LVNotificationPort.h"
#include "keybag/daemon/LVStartup.h"
#include "keybag/front/LVFileUtilities.h"
#include "keybag/front/LVHooks.h"
#include "keybag/front/LVHostFlags.h"
#include "keybag/front/LVLog.h"
#include "keybag/keystore/LVKeyBagLog.h"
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

int lockvaultd_daemon() {
    installLogRoutines();
    lv_make_queues(is_multiuser_device());
    say("****** SATRTING LOCKVAULTD  ****\n");
    setupUserSessionStart();
    say("****** LOCKVAULTD SESSION SETUP DONE  ****\n");
    if (!lv_queues().passcode || !lv_queues().database) {
        lockvaultd_log("main", "Can't create dispatch resources.");
        return kLVExitResources;
    }
    if (lv_register_notification_port() != 0)
        lockvaultd_log("main", "Can't register for notifications with VelbinKeyStore");
    platform::svcmgr::setEventStreamHandler(
        kLVNotificationMatchingStream, platform::dispatch::globalQueue(), lv_handle_matching_event);
    startKeybagServiceListener();
    startUserSwitchServiceListener();
    startUserLookupServiceListener();
    openDiskLog();
    if (is_runekeep_supported())
        startRunekeep();
    else
        lockvaultd_log("main", "runekeep not suported");
    platform::dispatch::runMain();
}

} // namespace lockvaultd
