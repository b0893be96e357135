/*
 * Runs the early-boot pass over the data volume. It gives the key store the device bag when it has
 * none, sets up the boot session and then prepares the class C backup directory. Console markers
 * bracket the steps, and an optional init log stays open until the work is done. A bag that can't
 * be loaded, accepted or mapped ends in fatality, which doesn't return, while lesser failures let
 * the pass go on.
 */
#include "keybag/backup/LVBackupBag.h"
#include "keybag/daemon/LVQueues.h"
#include "keybag/daemon/LVStartup.h"
#include "keybag/front/LVBootVariables.h"
#include "keybag/front/LVFileUtilities.h"
#include "keybag/front/LVLog.h"
#include "keybag/keystore/DataProtectionBootstrap.h"
#include "keybag/keystore/JPKClient.h"
#include "keybag/keystore/LVKeyBagFiles.h"
#include "keybag/keystore/LVKeyBagLog.h"
#include "keybag/keystore/LVVolumeMapping.h"
#include "keybag/lifecycle/LVSessionLifecycle.h"
#include "keybag/volumes/LVUserVolume.h"
#include "platform/foundation/DevicePath.h"
#include "platform/log/Format.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lockvaultd {

namespace {

constexpr const char* kInitLogPath = "/var/logs/lockvaultd_init.log";
constexpr const char* kDataVolume = "/private/var";
constexpr const char* kDataVolumeSlash = "/private/var/";
constexpr const char* kBackupDirectory = "/private/var//keybags/backup";

struct DatabaseMove {
    const char* from;
    const char* to;
};

// Databases of an earlier layout move into the class C directory.
constexpr DatabaseMove kDatabaseMoves[] = {
    {"/private/var//keybags/backup_keys_cache.db",
     "/private/var//keybags/backup/backup_keys_cache.db"},
    {"/private/var//keybags/backup_keys_cache_old.db",
     "/private/var//keybags/backup/backup_keys_cache_old.db"},
};

void say(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// Without the boot argument nothing is opened, and a failed open leaves the pass running without
// this log. O_APPEND adds to what earlier boots wrote.
void openInitLog() {
    if (!has_keybag_initlog_bootarg())
        return;
    int fd = ::open(platform::DevicePath(kInitLogPath).c_str(),
                    O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0700);
    if (fd < 0) {
        say("****** FAILED TO OPEN LOGFILE ****\n");
        return;
    }
    lockvaultd_set_early_boot_log(fd);
}

void closeInitLog() {
    int fd = lockvaultd_early_boot_log();
    if (fd < 0)
        return;
    // The logger lets go of the descriptor first, so no log line goes to a closed or reused
    // number.
    lockvaultd_set_early_boot_log(-1);
    ::close(fd);
}

// The device bag into the key store, bound to the data volume.
void loadDeviceBag() {
    lockvaultd_log("main", "Loading System KeyBag");
    auto bag = LVLoadSystemKeyBag();
    if (!bag) {
        lockvaultd_log("main", "Can't load the keybag. tears in rain... Time to die");
        fatality("kb_load");
    }
    const platform::Data& keys = bag->at(kLVKeyBagKeysKey).asData();
    int32_t handle = 0;
    DKReturn code = jpk_load_bag(keys.data(), keys.size(), &handle);
    if (code != 0) {
        lockvaultd_log("main",
                       "Oh No! Kernel doesn't like this keybag:0x%08x. System is probably lost.",
                       code);
        fatality(platform::log::format("kb_deserialize=%08x", code));
    }
    code = jpk_set_system(handle, 0);
    // The handle serves only to name the bag for jpk_set_system, so it's unloaded before the
    // result is tested, on success and failure alike.
    jpk_unload_bag(handle);
    if (code != 0) {
        lockvaultd_log("main", "Oh no! Can't set system keybag:0x%08x. System is probably lost.",
                       code);
        fatality(platform::log::format("kb_set=%08x", code));
    }
    lockvaultd_log("main", "System Keybag loaded");
    // Reached only once the key store has taken the bag, so a reason left by an earlier fatality
    // stays readable until a boot gets this far.
    deleteNVRam(kLVBootVariableFatalReason);
    if (LVMapDeviceBag(kDataVolume) != 0)
        fatality("data volume mapping");
    auto backup = bag->find(kLVBackupKeyBagKeysKey);
    if (backup != bag->end() && backup->second.isData())
        register_backup_bag(backup->second.asData(), nullptr, 0, nullptr, false);
    // keys and backup refer into the bag, so it's dropped only after their last use.
    bag.reset();
    int result = jpk_setupwhitelist_fs(kDataVolumeSlash, kDPVerbose);
    if (result != 0)
        lockvaultd_log("main", "jpk_setupwhitelist_fs completed with %d", result);
}

void setUpBackupDirectory() {
    std::string host = platform::DevicePath(kBackupDirectory);
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0)
        ::mkdir(host.c_str(), 0700);
    // The directory gets its class before any database is renamed into it. rename replaces a file
    // of the same name at the destination.
    move_fileToClassC(kBackupDirectory, false, true);
    for (const auto& move : kDatabaseMoves) {
        std::string from = platform::DevicePath(move.from);
        if (::access(from.c_str(), F_OK) == 0)
            ::rename(from.c_str(), platform::DevicePath(move.to).c_str());
    }
}

} // namespace

int lockvaultd_early_boot() {
    openInitLog();
    set_log_function(lockvaultd_logv);
    set_logv_function(lockvaultd_logv);
    say("****** IN QLV_INIT ****\n");
    lv_make_lookup_queue();

    int32_t handle = 0;
    // Only kJPKNotFound leads to a load; a bag already present, or any other answer, leaves the
    // key store as it is.
    if (jpk_get_bag_handle(kJPKSystemBagHandle, &handle) == kJPKNotFound)
        loadDeviceBag();

    say("****** STARTING EARLYBOOT SETUP ****\n");
    lockvaultd_log("main", "STARTING EARLYBOOT SETUP");
    setupUserSessionEarlyBoot(lv_user_volume_environment());
    lockvaultd_log("main", "DONE EARLYBOOT SETUP");
    say("****** DONE EARLYBOOT SETUP ****\n");

    setUpBackupDirectory();
    closeInitLog();
    say("****** DONE QLV_INIT ****\n");
    return 0;
}

} // namespace lockvaultd
