// The login-window session and the sizing of a multi-user device.
#include "keybag/creation/LVSessionCreation.h"
#include "keybag/creation/LVSessionCreationLibraries.h"
#include "keybag/front/LVDictionaryUtilities.h"
#include "keybag/front/LVLog.h"
#include "keybag/keystore/JPKClient.h"
#include "keybag/volumes/LVHomeLayout.h"
#include "keybag/volumes/LVUserVolume.h"
#include "platform/devinfo/DeviceInformation.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/Uuid.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace lockvaultd {

namespace {

constexpr int64_t kMegabyte = 1048576;
constexpr const char* kSigninpaneName = "Signinpane";
constexpr const char* kMobileLanguagePrefs =
    "/private/var/mobile/Library/Preferences/.GlobalPreferences.plist";

struct SizingRow {
    int64_t below; // total data size in megabytes
    int64_t offset;
    int64_t perMaxUser;
    int64_t defaultSize;
};
constexpr SizingRow kSizing[] = {
    {16384, 4096, 1024, 1024},
    {32768, 8192, 1024, 1024},
    {INT64_MAX, 16384, 2048, 2048},
};

const SizingRow& sizingFor(int64_t totalMB) {
    for (const auto& row : kSizing)
        if (totalMB < row.below)
            return row;
    return kSizing[std::size(kSizing) - 1];
}

platform::Value now() {
    return platform::Value(platform::Date::fromSystemClock(platform::Clock::wallNow()));
}

// The device bag must have no passcode; a failed query lets the set-up go on.
bool deviceHasPasscode() {
    uint32_t state = 0;
    if (jpk_get_lock_state(kJPKSystemBagHandle, &state) != 0)
        return false;
    const char* name = "configureSigninpaneSession";
    if (!(state & kJPKLockStateNoPasscode)) {
        lockvaultd_log(
            name,
            "QLV: CANNOT CONFIGURE SIGNINPANE;  DEVICE SEEMS TO HAVE PASSCODE SET(lockstate:0x%x)",
            state);
        return true;
    }
    lockvaultd_log(name, "QLV: DEVICE HAS NO PASSCODE SET(lockstate:0x%x)", state);
    return false;
}

void chooseVolumeType() {
    auto& g = lv_user_session_globals();
    const char* name = "configureSigninpaneSession";
    if (IsStratafsDevice()) {
        g.isStratafs = g.isNative = true;
        g.volumeType = kQLVUserSessionStratafsNativeVolume;
        lockvaultd_log(name, "DEVICE CONFIGURED FOR NATIVE Stratafs DEVICE");
        return;
    }
    g.isStratafs = g.isNative = false;
    g.volumeType = kQLVUserSessionLayerfsPlusVolume;
    lockvaultd_log(name, "DEVICE CONFIGURED FOR NATIVE LayerfsPlus DEVICE, as its not an Stratafs "
                         "configured device");
}

LVSessionRecord signinpaneRecord() {
    auto& g = lv_user_session_globals();
    std::string home = platform::Uuid::random().string();
    auto record = std::make_shared<platform::Dictionary>(platform::Dictionary{
        {kQLVUserSessionIDKey, kLVLoginWindowUID},
        {kQLVUserSessionGroupIDKey, kLVLoginWindowUID},
        {kLVUserSessionNeedsMountKey, false},
        {kQLVUserSessionTypeKey, kQLVUserSessionManagedDevice},
        {kQLVUserSessionForegroundKey, false},
        {kQLVUserSessionDirtyKey, false},
        {kQLVUserSessionDisabledKey, false},
        {kQLVUserSessionLoginUserKey, true},
        {kQLVUserSessionUserVolumeTypeKey, g.volumeType.value_or("")},
        {kQLVUserSessionShortNameKey, shortNameForUID(kLVLoginWindowUID)},
        {kQLVUserSessionNameKey, kSigninpaneName},
        {kQLVUserSessionFirstNameKey, kSigninpaneName},
        {kQLVUserSessionLastNameKey, kSigninpaneName},
        {kQLVUserSessionDisplayNameKey, kSigninpaneName},
        {kQLVUserSessionUUIDKey, platform::Uuid::random().string()},
        {kQLVUserSessionAlternateUUIDKey, platform::Uuid::random().string()},
        {kQLVUserSessionCreateTimeStampKey, now()},
        {kQLVUserSessionLoginTimeStampKey, now()},
        {kQLVUserSessionPushwellIDKey, ++g.pushwellID},
        {kQLVUserSessionLibqweryHomeDirKey, "/var/" + home},
        {kQLVUserSessionHomeDirKey, "/private/var/" + home},
    });
    return record;
}

bool copyChunks(int source, int destination, const std::string& from, const std::string& to) {
    const char* name = "copyLanguagePreferences";
    std::vector<char> chunk(size_t(::sysconf(_SC_PAGESIZE)));
    for (off_t offset = 0;;) {
        ssize_t got = ::pread(source, chunk.data(), chunk.size(), offset);
        if (got == 0)
            return true;
        ssize_t wrote = got < 0 ? -1 : ::pwrite(destination, chunk.data(), size_t(got), offset);
        if (got > 0 && wrote >= 0 && wrote < got)
            lockvaultd_log(name,
                           "failed to write %zu bytes to dest file,instead wrote only %zu bytes",
                           size_t(got), size_t(wrote));
        if (got < 0 || wrote != got) {
            lockvaultd_log(name, "Failed to write complete file %s to %s", from, to);
            return false;
        }
        offset += got;
    }
}

void storeSizing(platform::Dictionary& record, int32_t requested) {
    auto& g = lv_user_session_globals();
    int64_t each = 0, total = 0, offset = 0;
    g.maxUsers = configureNumUsers(requested, &each, &total, &offset);
    g.eachUserSize = each;
    lockvaultd_log("configureSigninpaneSession",
                   "Configured Number of Users:%d each with Size:%lld", g.maxUsers,
                   (long long)each);
    record[kQLVUserSessionQuotaLimitKey] = int64_t(0);
    record[kQLVUserSessionQuotaSoftLimitKey] = int64_t(0);
    record[kQLVUserSessionQuotaUsedKey] = int64_t(0);
    record[kQLVUserSessionReqTotalUsers] = requested;
    record[kQLVUserSessionTotalUsers] = g.maxUsers;
    record[kQLVUserSessionEachUserSize] = each;
    record[kQLVUserSessionTotalDataSize] = total;
    record[kQLVUserSessionSystemLoginSize] = offset;
}

} // namespace

// The destination is truncated and never followed through a link: a shorter source must
// not leave the tail of an older file behind.
bool copyLanguagePreferences(const std::string& home) {
    const char* name = "copyLanguagePreferences";
    std::string destination = home + "/Library/Preferences/.GlobalPreferences.plist";
    int source = ::open(platform::DevicePath(kMobileLanguagePrefs).c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        lockvaultd_log(name, "Failed to open Source Language  Pref file %s with error %s",
                       kMobileLanguagePrefs, std::strerror(errno));
        return false;
    }
    std::string hostDestination = platform::DevicePath(destination);
    int dest =
        ::open(hostDestination.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (dest < 0) {
        lockvaultd_log(name, "Failed to create Destination Language Pref file %s with error %s",
                       destination, std::strerror(errno));
        ::close(source);
        return false;
    }
    bool copied = copyChunks(source, dest, kMobileLanguagePrefs, destination);
    ::close(source);
    if (copied) {
        lockvaultd_log(name, "setting uid:%d, gid:%d", kLVLoginWindowUID, kLVLoginWindowUID);
        if (::fchown(dest, kLVLoginWindowUID, kLVLoginWindowUID) != 0)
            lockvaultd_log(name, "failed to change ownership/group on: %s (%s)\n", destination,
                           std::strerror(errno));
    }
    ::close(dest);
    return copied;
}

int64_t getDiskSize() {
    auto answer = QDCopyAnswer("DiskUsage");
    if (!answer || !answer->isDictionary())
        return 0;
    const auto& usage = answer->asDictionary();
    auto figure = [&](const char* key) {
        int64_t value = dict_get_int64(usage, key);
        return value < 0 ? int64_t(0) : value;
    };
    int64_t disk = figure("DiskBytes");
    int64_t system = figure("SystemBytes");
    int64_t data = figure("DataBytes");
    lockvaultd_log("getDiskSize", "TOTAL:%lld Bytes, SYSTEM:%lld Bytes, DATA:%lld Bytes",
                   (long long)disk, (long long)system, (long long)data);
    return data;
}

int32_t configureNumUsers(int32_t requested, int64_t* eachUserSize, int64_t* totalSize,
                          int64_t* systemOffset) {
    const char* name = "configureNumUsers";
    // No count, zero or a negative one all mean "size for the default number of users".
    if (requested <= 0)
        requested = -1;
    int64_t total = getDiskSize() / kMegabyte;
    const SizingRow& row = sizingFor(total);
    // A data partition smaller than the system offset leaves no space, not negative space.
    int64_t space = std::max<int64_t>(total - row.offset, 0);
    int32_t maximum = int32_t(space / row.perMaxUser);
    lockvaultd_log(name, "Requested Number of Users:%d, Maximum configurable:%d", requested,
                   maximum);
    lockvaultd_log(name,
                   "TOTAL DISK SPACE:%lld MBytes, System Space OFFSET:%lld MBytes, Space for "
                   "Users:%lld MBytes",
                   (long long)total, (long long)row.offset, (long long)space);
    int32_t users = 0;
    int64_t each = 0;
    if (requested == -1) {
        users = 10;
        each = (space / 1000) * 100;
        lockvaultd_log(name, "Allocating default numbrer of users(%d) as none specified", users);
    } else if (requested < maximum) {
        users = requested;
        each = space / requested;
        lockvaultd_log(name, "Allocating Custom User Size");
    } else {
        users = maximum;
        each = row.defaultSize;
        lockvaultd_log(name,
                       "Allocating Default User Size as specifed users exceed the device limits");
    }
    lockvaultd_log(name, "Configured for %d Users, Each with size :%lld MBytes", users,
                   (long long)each);
    if (eachUserSize)
        *eachUserSize = each;
    if (totalSize)
        *totalSize = total;
    if (systemOffset)
        *systemOffset = row.offset;
    return users;
}

LVSessionRecord configureSigninpaneSession(int32_t requestedUsers) {
    const char* name = "configureSigninpaneSession";
    lockvaultd_log(name, "IN loadSigninpaneSession");
    if (!QDGetBoolAnswer(platform::devinfo::kDevinfoRoleMultiUserCapable)) {
        lockvaultd_log(name, "QLV: CANNOT CONFIGURE SIGNINPANE; INCOMPATIBLE MULTIUSER DEVICE");
        return nullptr;
    }
    lockvaultd_log(name, "COMPATIBLE MULTIUSER DEVICE");
    if (deviceHasPasscode())
        return nullptr;
    chooseVolumeType();
    LVSessionRecord record = signinpaneRecord();
    std::string home = *dict_get_string(*record, kQLVUserSessionHomeDirKey);
    if (CreateFileLayout(home, kLVLoginWindowUID, kLVLoginWindowUID, true))
        lockvaultd_log(name, "Created Signinpane layout");
    else
        lockvaultd_log(name, "Failed to create Signinpane layout");
    if (copyLanguagePreferences(home))
        lockvaultd_log(name, "Succesfully Copied Language Preferences to LoginUI");
    else
        lockvaultd_log(name, "Failed to copy Language Preferences to LoginUI");
    if (int code = createKeybagForUserSession(nullptr, kLVLoginWindowUID, nullptr, 0, 0)) {
        lockvaultd_log(name, "failed to create keybag for login window: %d", code);
        return nullptr;
    }
    (*record)[kLVUserSessionFileSystemSetKey] = true;
    storeSizing(*record, requestedUsers);
    AddSessionToTable(record, true);
    SaveAllUserSessions();
    lv_system_keychain_transfer();
    return record;
}

} // namespace lockvaultd
