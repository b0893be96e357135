// The session set-up of the early-boot pass and of the daemon's start, and the platform
// pieces they touch: the sandbox's home records, the background-network knob, the boot trace.
#include "keybag/lifecycle/LVSessionLifecycle.h"

#include "keybag/creation/LVSessionCreation.h"
#include "keybag/front/LVBootVariables.h"
#include "keybag/front/LVDictionaryUtilities.h"
#include "keybag/front/LVFileUtilities.h"
#include "keybag/front/LVHostFlags.h"
#include "keybag/front/LVLog.h"
#include "keybag/keystore/JPKClient.h"
#include "keybag/lifecycle/LVUserSwitchNow.h"
#include "keybag/syncbubble/LVSyncBubble.h"
#include "keybag/volumes/LVHomeLayout.h"
#include "keybag/volumes/LVUserVolume.h"
#include "platform/devinfo/DeviceInformation.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DevicePath.h"
#include "platform/fs/MakePath.h"
#include "platform/sandbox/SandboxUserStateBuffer.h"
#include "platform/simkernel/KernelFacilities.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

extern char** environ;

namespace lockvaultd {

namespace {

namespace sb = platform::sandbox;

constexpr const char* kBootSetup = "setupUserSessionEarlyBoot";
constexpr const char* kDataVolumeSlash = "/private/var/";
constexpr uint32_t kSandboxBootedInto = 1;
constexpr const char* kBootTraceTool = "/usr/local/bin/boottrace";
constexpr const char* kBootTraceDirectory = "/var/root/";
constexpr const char* kBootTraceArg = "collect_boot_trace=";
constexpr int32_t kSigninpaneTraceCap = 40;
constexpr int kMaxTraceFiles = 14;

// Platform directories every boot user owns.
constexpr const char* kDefaultPaths[] = {
    "/private/var/Managed Preferences/mobile",
    "/private/var/Wardlink/ProvisioningProfiles",
};

std::string host(const std::string& devicePath) {
    return platform::DevicePath(devicePath);
}

bool exists(const std::string& devicePath) {
    struct stat st {};
    return ::lstat(host(devicePath).c_str(), &st) == 0;
}

void deleteOpaqueFiles() {
    ::unlink(host(kLVNextSessionOpaqueFile).c_str());
    ::unlink(host(kLVNextSessionZRBOpaqueFile).c_str());
}

platform::Date now() {
    return platform::Date::fromSystemClock(platform::Clock::wallNow());
}

bool Sandbox_updatekext(int32_t uid, bool adding, const std::string& home,
                        const std::string& tmp, uint32_t flag) {
    const char* name = "Sandbox_updatekext";
    lockvaultd_log(name, adding ? "Adding User:%d home, tmpdir SandBox state update"
                                : "removing User:%d home, tmpdir SandBox state update",
                   uid);
    sb::sandbox_user_state_item_buffer_t buffer = sb::sandbox_user_state_item_buffer_create();
    if (!buffer)
        return false;
    if (adding) {
        sb::sandbox_set_user_state_item(buffer, uint32_t(uid), sb::kUserStateItemBootedInto, &flag);
        sb::sandbox_set_user_state_item(buffer, uint32_t(uid), sb::kUserStateItemHomeDir,
                                        home.c_str());
        sb::sandbox_set_user_state_item(buffer, uint32_t(uid), sb::kUserStateItemTmpDir,
                                        tmp.c_str());
        sb::sandbox_set_user_state_item(buffer, uint32_t(uid), sb::kUserStateItemEnd, nullptr);
    } else {
        sb::sandbox_set_user_state_item(buffer, uint32_t(uid), sb::kUserStateItemRemoveHome,
                                        nullptr);
    }
    int result = sb::sandbox_user_state_item_buffer_send(buffer);
    bool sent = result == 0;
    if (!sent)
        lockvaultd_log(name, "sandbox_user_state_item_buffer_send() fails: %d (errno: %d)", result,
                       errno);
    sb::sandbox_user_state_item_buffer_destroy(buffer);
    return sent;
}

void forceUnmountPlatformHome() {
    for (const auto& mount : platform::simkernel::mountTable()) {
        if (mount.mountOnName != kLVPlatformHome)
            continue;
        if (unmount_by_fsid(kLVPlatformHome, kLVForcedUnmount) != 0)
            lockvaultd_log(kBootSetup, "Forced unmount of VARMOBILE failed with %s",
                           std::strerror(errno));
        return;
    }
}

// Whatever "/private/var/mobile" is, it goes, so that a fresh one can be made.
void clearPlatformHome() {
    struct stat st {};
    std::string path = host(kLVPlatformHome);
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT)
            lockvaultd_log(kBootSetup, "lstat of varmobile failed with %s", std::strerror(errno));
        return;
    }
    if (S_ISLNK(st.st_mode)) {
        if (::unlink(path.c_str()) != 0)
            lockvaultd_log(kBootSetup, "unlink of varmobile failed with %s", std::strerror(errno));
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        lockvaultd_log(kBootSetup, "varmobile not a dir: 0x%x", unsigned(st.st_mode));
        return;
    }
    forceUnmountPlatformHome();
    int result = exists(kLVOldPlatformHome) ? ::rmdir(path.c_str())
                                            : ::rename(path.c_str(), host(kLVOldPlatformHome).c_str());
    if (result != 0)
        lockvaultd_log(kBootSetup, "Could not move away varmobile: %s", std::strerror(errno));
}

// The file-system control that points the data volume's home at the user's own.
int redirectDataVolumeHome(const std::string& homePath) {
    std::string volume = host(kDataVolumeSlash);
    if (::lsetxattr(volume.c_str(), kLVHomeRedirectAttribute, homePath.data(), homePath.size(),
                    0) != 0)
        return errno;
    return 0;
}

// A fresh "/private/var/mobile" owned by the user, and the data volume's home redirected to
// the record's home directory.
void redirectPlatformHome(const platform::Dictionary& record, int32_t uid, int32_t gid) {
    clearPlatformHome();
    std::string path = host(kLVPlatformHome);
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
        lockvaultd_log(kBootSetup, "mkdir of varmobile failed with %s", std::strerror(errno));
    ::chmod(path.c_str(), 0777);
    if (::chown(path.c_str(), uid_t(uid), gid_t(gid)) != 0)
        lockvaultd_log(kBootSetup, "chown of varmobile failed with %s", std::strerror(errno));
    const std::string* home = dict_get_string(record, kQLVUserSessionHomeDirKey);
    std::string homePath = home ? *home : std::string();
    int error = home ? redirectDataVolumeHome(homePath) : EINVAL;
    if (error != 0) {
        lockvaultd_log(kBootSetup, "Failed to set filesystemRedirect for uid %d:%s with error: %s",
                       uid, homePath, std::strerror(error));
        return;
    }
    lockvaultd_log(kBootSetup, "Set filesystemRedirect to uid %d:%s", uid, homePath);
    Sandbox_set_homedir(uid, homePath, kSandboxBootedInto);
}

void removeStaleHomes() {
    if (!exists(kLVDeletedHomes))
        return;
    std::error_code ec;
    std::filesystem::remove_all(host(kLVDeletedHomes), ec);
    lockvaultd_log(kBootSetup, ec ? "UNABLE TO REMOVE STALE ENTRIES PATH:%s"
                                  : "REMOVED STALE ENTRIES PATH:%s",
                   kLVDeletedHomes);
}

// The default paths exist and belong to the user.
void setUpDefaultPaths(int32_t uid, int32_t gid) {
    lockvaultd_log(kBootSetup, "Creating %d Default paths\n", int(std::size(kDefaultPaths)));
    for (const char* devicePath : kDefaultPaths) {
        std::string path = host(devicePath);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            int error = platform::fs::mkpath_np(path.c_str(), 0755);
            if (error != 0 && error != EEXIST)
                lockvaultd_log(kBootSetup, "Failed to create %s: %s", devicePath,
                               std::strerror(error));
            if (::chown(path.c_str(), uid_t(uid), gid_t(gid)) != 0)
                lockvaultd_log(kBootSetup, "Failed to chown %s", devicePath);
            continue;
        }
        if (st.st_uid == uid_t(uid) && st.st_gid == gid_t(gid))
            continue;
        if (::lchown(path.c_str(), uid_t(uid), gid_t(gid)) != 0)
            lockvaultd_log(kBootSetup, "Failed to chown %s", devicePath);
        chownTreeToUser(devicePath, uint32_t(uid));
    }
}

// The next-session uid's record, when there is one.
LVSessionRecord nextSessionRecord() {
    auto& state = lv_session_lifecycle_state();
    auto& g = lv_user_session_globals();
    if (auto next = readNextSessionRecord()) {
        state.nextSessionUID = next->nextUID;
        state.bootForegroundUID = next->foregroundUID;
        lockvaultd_log(kBootSetup, "NEXT SESSION obtained, nextuid:%d, curid: %d", next->nextUID,
                       next->foregroundUID);
    } else {
        state.nextSessionUID = kLVLoginWindowUID;
        state.bootForegroundUID = -1;
        lockvaultd_log(kBootSetup,
                       "Failed to get next session, booting with default id to be Signinpane UID");
        if (g.isNative) {
            lockvaultd_log(kBootSetup, "RESET ALL USER VOLUME MOUNTED");
            for (auto& record : g.userSessionTable)
                if (record && record->count(kQLVUserSessionVolumeMountedKey))
                    (*record)[kQLVUserSessionVolumeMountedKey] = false;
        }
    }
    lockvaultd_log(kBootSetup, "NextSESSION ID is %d", state.nextSessionUID);
    LVSessionRecord record;
    if (state.nextSessionUID != -1) {
        record = findUsersessionByUID(state.nextSessionUID);
        if (record)
            lockvaultd_log(kBootSetup, "Found for uid %d a session %@", state.nextSessionUID,
                           platform::Value(*record));
        else
            lockvaultd_log(kBootSetup, "failed to find session for nextsessionid %d",
                           state.nextSessionUID);
        if (state.nextSessionUID == kLVLoginWindowUID)
            deleteOpaqueFiles();
    }
    state.nextSessionUID = -1;
    return record;
}

// No session to boot into: the sign-in pane's record, made when missing.
LVSessionRecord loginWindowRecord() {
    lockvaultd_log(kBootSetup, "COULD NOT FIND ANY USERSESSION, so going to set to SIGNINPANE");
    if (auto record = findUsersessionByUID(kLVLoginWindowUID))
        return record;
    auto record = configureSigninpaneSession(-1);
    deleteOpaqueFiles();
    return record;
}

void setBootUserFlags(int32_t uid) {
    if (set_host_multiuser_flags(kLVMultiUserModeBit | uint32_t(uid)) == 0)
        lockvaultd_log(kBootSetup, "Set Foreground ID + multiuser in commpage successfully");
    else
        lockvaultd_log(kBootSetup, "FAILED to Set Foreground ID + multiuser in commpage successfully");
}

void applyNetworkBackground() {
    int32_t value = lv_user_session_globals().networkBG;
    if (value <= 0) {
        lockvaultd_log(kBootSetup, "Network BK_SYS value NOT set/disabled");
        return;
    }
    lockvaultd_log(kBootSetup, "Setting Device Network with BK_SYS value of %d", value);
    if (setupBackgroundNetworkInteface(value))
        lockvaultd_log(kBootSetup, "Network BK_SYS value set to %d", value);
    else
        lockvaultd_log(kBootSetup, "Failed to set Network BK_SYS value set to %d", value);
}

// The boot trace: on internal builds only, and never waited for.
void startBootTrace(const platform::Dictionary& record, int32_t uid) {
    if (!QDGetBoolAnswer("InternalBuild"))
        return;
    int32_t seconds = lv_boot_trace_seconds(lv_boot_arguments());
    if (seconds <= 0)
        return;
    if (uid == kLVLoginWindowUID && seconds > kSigninpaneTraceCap) {
        lockvaultd_log(kBootSetup, "Capping the trace time for switch to signinPane at 40s");
        seconds = kSigninpaneTraceCap;
    }
    const std::string* loginName = dict_get_string(record, kQLVUserSessionNameKey);
    char userName[32];
    std::snprintf(userName, sizeof(userName), "user%d", uid);
    std::string file = lv_boot_trace_file(uid == kLVLoginWindowUID && loginName ? *loginName
                                                                                : userName);
    if (file.empty()) {
        lockvaultd_log(kBootSetup, "Too many trace files on this device! Delete some and try again.");
        return;
    }
    std::vector<std::string> args{kBootTraceTool, "trace", "-t", std::to_string(seconds),
                                  "-b",           "850",   "-p", "50",
                                  "-f",           file};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, host(kBootTraceTool).c_str(), nullptr, nullptr, argv.data(),
                      environ) != 0)
        lockvaultd_log(kBootSetup, "Unable to start the boot trace");
}

// The boot into the chosen record, in order: the multi-user flags, the homes and default
// paths, the session's keybag, the LRU table, the sync state, the foreground session, the
// saved sessions, the network background and the boot trace.
bool bootInto(const LVSessionRecord& record) {
    auto& state = lv_session_lifecycle_state();
    int32_t uid = dict_get_int(*record, kQLVUserSessionIDKey);
    int32_t gid = dict_get_int(*record, kQLVUserSessionGroupIDKey);
    setBootUserFlags(uid);
    lockvaultd_log(kBootSetup, "SETTING SYSTEM TO BOOT FOR UID %D, FS SETUP START", uid);
    if (state.bootForegroundUID != -1)
        Sandbox_remove_homedir(state.bootForegroundUID);
    redirectPlatformHome(*record, uid, gid);
    removeStaleHomes();
    setUpDefaultPaths(uid, gid);
    if (uid == kLVLoginWindowUID) {
        (*record)[kQLVUserSessionPreviousLoggedinIDKey] = int64_t(state.bootForegroundUID);
        if (lv_user_session_globals().isStratafs)
            setupStratafsUserVolumeTMP(*record);
    }
    if (record->count(kQLVUserSessionLoginTimeStampKey))
        (*record)[kQLVUserSessionLoginTimeStampKey] = now();
    lockvaultd_log(kBootSetup, "loading keybag for session %d", uid);
    if (loadKeybagForUserSession(record, uid, nullptr, 0, 0, 0) != 0) {
        lockvaultd_log(kBootSetup, "Failed to load keybag for session");
        return false;
    }
    if (uid != kLVLoginWindowUID) {
        lockvaultd_log(kBootSetup, "Adding uid %d to end of LRU table", uid);
        AppendLRUSession(uid);
    }
    clearSessionSyncState(record, uid);
    if (DKReturn code = jpk_unload_session_bags(-uid); code != 0)
        lockvaultd_log(kBootSetup, "Failed to unload session keybags: 0x%x", code);
    lockvaultd_log(kBootSetup, "Settingup Foregroundsession ID to be newUid:%d", uid);
    state.bootForegroundUID = uid;
    (*record)[kQLVUserSessionForegroundKey] = true;
    lv_note_foreground_change();
    SaveAllUserSessions();
    applyNetworkBackground();
    startBootTrace(*record, uid);
    return true;
}

} // namespace

LVSessionLifecycleState& lv_session_lifecycle_state() {
    static LVSessionLifecycleState state;
    return state;
}

bool setupUserSessionEarlyBoot(const LVUserSessionVolumeEnvironment& volumes) {
    auto& g = lv_user_session_globals();
    LoadAllUserSessions(volumes, false);
    if (g.userSessionTable.empty()) {
        lockvaultd_log(kBootSetup, "No exisiting Usersessions, continuing boot..");
        return false;
    }
    lockvaultd_log(kBootSetup, "RESET FOREGROUND");
    for (auto& record : g.userSessionTable)
        if (record)
            (*record)[kQLVUserSessionForegroundKey] = false;
    lv_note_foreground_change();
    LVSessionRecord record = nextSessionRecord();
    if (!record)
        record = loginWindowRecord();
    if (!record) {
        lockvaultd_log(kBootSetup, "Unable to create a default boot session, returning ");
        return false;
    }
    return bootInto(record);
}

bool setupUserSessionStart(const LVUserSessionVolumeEnvironment& volumes,
                           const LVSyncBubbleEnvironment& bubbles) {
    const char* name = "setupUserSessionStart";
    LoadAllUserSessions(volumes, true);
    auto& g = lv_user_session_globals();
    if (g.userSessionTable.empty())
        return false;
    lockvaultd_log(name, "Loaded %zu user sessions", g.userSessionTable.size());
    unmountAllStratafsBackgroundUsersession();
    startAutoLoadSyncBubbleSessions(bubbles);
    return true;
}

bool Sandbox_set_homedir(int32_t uid, const std::string& homePath, uint32_t flag) {
    const char* name = "Sandbox_set_homedir";
    std::string tmp = homePath + "/tmp";
    lockvaultd_log(name, "HomeDir:%s, TMPDir:%s", homePath, tmp);
    bool ok = Sandbox_updatekext(uid, true, homePath, tmp, flag);
    lockvaultd_log(name, ok ? "Sandbox_set_homedir success" : "Sandbox_set_homedir failed");
    return ok;
}

void Sandbox_remove_homedir(int32_t uid) {
    bool ok = Sandbox_updatekext(uid, false, {}, {}, 0);
    lockvaultd_log("Sandbox_remove_homedir",
                   ok ? "Sandbox_remove_homedir success" : "Sandbox_set_homedir failed");
}

bool setupBackgroundNetworkInteface(int32_t value) {
    const char* name = "setupBackgroundNetworkInteface";
    lockvaultd_log(name, "Trying to set net.inet.tcp.recvbg with value:%d", value);
    if (platform::simkernel::sysctlByName("net.inet.tcp.recvbg", nullptr, nullptr, &value,
                                          sizeof(value)) != 0) {
        lockvaultd_log(name, "FAILED to set net.inet.tcp.recvbg with error:%d", errno);
        return false;
    }
    lockvaultd_log(name, "SUCCESS: set net.inet.tcp.recvbg with value: %d", value);
    return true;
}

std::string lv_boot_trace_file(const std::string& name) {
    for (int n = 1; n <= kMaxTraceFiles; ++n) {
        char file[512];
        std::snprintf(file, sizeof(file), "%s%s_%03d.trace", kBootTraceDirectory, name.c_str(), n);
        if (!exists(file))
            return file;
    }
    return {};
}

int32_t lv_boot_trace_seconds(const std::string& bootArgs) {
    size_t at = bootArgs.find(kBootTraceArg);
    if (at == std::string::npos)
        return 0;
    int seconds = 0;
    if (std::sscanf(bootArgs.c_str() + at, "collect_boot_trace=%d", &seconds) != 1)
        return 0;
    return seconds;
}

} // namespace lockvaultd
