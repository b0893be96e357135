/*
 * Creates, checks, mounts, unmounts and deletes a user's Stratafs volume, and works out the space
 * figures for a session. The session record carries the state between steps:
 * createStratafsUserVolume stores the device node and UUID, which mounting, the mount check,
 * deletion and the key bag mapping read back. The mounted flag is set after a successful mount and
 * cleared after a successful unmount, and unmountAllStratafsBackgroundUsersession goes by that
 * flag. The disk tools run as child processes through spawn_it_and_wait, where 0 means success.
 */
#include "keybag/volumes/LVUserVolume.h"

#include "keybag/front/LVDictionaryUtilities.h"
#include "keybag/front/LVFileUtilities.h"
#include "keybag/front/LVLog.h"
#include "keybag/keystore/LVVolumeMapping.h"
#include "keybag/volumes/LVHomeLayout.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/Uuid.h"
#include "platform/fs/RemoveFile.h"
#include "platform/simkernel/KernelFacilities.h"
#include "platform/simkernel/StratafsVolumes.h"

#include <cerrno>
#include <cstring>
#include <fts.h>
#include <map>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the tools
// inherit the daemon's environment.
extern char** environ;

namespace lockvaultd {

namespace {

constexpr const char* kNewfsTool = "/sbin/newfs_stratafs";
constexpr const char* kFsckTool = "/sbin/fsck_stratafs";
constexpr const char* kMountTool = "/sbin/mount_stratafs";
constexpr const char* kDataContainer = "/dev/disk0s1";
constexpr size_t kMaxVolumeName = 255;
// findNewVolume compares at most this many bytes of each name. Shorter names must be equal in
// full, so "ann" does not match "anna"; longer ones match when their first 128 bytes agree.
constexpr size_t kRegistryNameCompare = 128;

// A missing key reads as an empty string, so callers test for empty instead of handling a null
// pointer.
std::string text(const platform::Dictionary& record, const char* key) {
    const std::string* value = dict_get_string(record, key);
    return value ? *value : std::string();
}

// Cuts a name to at most maxBytes without splitting a UTF-8 character. Bytes of the form 10xxxxxx
// continue a character, so the cut moves back past them. With "abc" followed by the two bytes C3
// A9 and a limit of 4, index 4 holds A9, the end moves to 3, where C3 starts the character, and
// the result is "abc".
std::string utf8Prefix(const std::string& name, size_t maxBytes) {
    if (name.size() <= maxBytes)
        return name;
    size_t end = maxBytes;
    while (end > 0 && (uint8_t(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

// The registry search after newfs: every container's child volumes, first match wins.
bool findNewVolume(platform::Dictionary& record, const std::string& volumeName) {
    const char* name = "createStratafsUserVolume";
    std::vector<platform::simkernel::StratafsVolumeEntry> volumes;
    // A failed scan and an empty result are logged apart, but both return false with the record
    // untouched.
    if (!platform::simkernel::copyStratafsVolumes(&volumes)) {
        lockvaultd_log(name, "unable to scan DKRegistry");
        return false;
    }
    if (volumes.empty()) {
        lockvaultd_log(name, "no Stratafs containers found");
        return false;
    }
    bool found = false;
    for (const auto& volume : volumes) {
        if (found || volume.registryName.compare(0, kRegistryNameCompare, volumeName, 0,
                                                 kRegistryNameCompare) != 0)
            continue;
        // These entries are what a later mount works from: the node to mount, the UUID for the key
        // bag mapping, and the mark that the volume still has to be mounted. They are written
        // together on the first match and not at all without one.
        record[kQLVUserSessionVolumeDeviceNodeKey] = volume.bsdName;
        record[kQLVUserSessionVolumeUUIDKey] = platform::Uuid(volume.uuid).string();
        record[kLVUserSessionNeedsMountKey] = true;
        found = true;
    }
    return found;
}

// Makes the home the volume is mounted on: 0700, owned by the user.
bool ensureMountPoint(const std::string& home, uint32_t uid, uint32_t gid) {
    const char* name = "mountStratafsUserVolume";
    std::string host = platform::DevicePath(home);
    struct stat st {};
    // An existing directory is accepted with whatever owner and mode it has, because runMount sets
    // both again on the mounted volume's root.
    if (::stat(host.c_str(), &st) == 0) {
        lockvaultd_log(name, "User mount path exists already for user %d", uid);
        return true;
    }
    if (errno != ENOENT) {
        lockvaultd_log(name, "Failed to stat file path %s, with error %s ", home,
                       std::strerror(errno));
        return false;
    }
    lockvaultd_log(name, "pathname %s does not exist, creating", home);
    if (::mkdir(host.c_str(), 0700) != 0 && errno != EEXIST) {
        lockvaultd_log(name, "Failed to created file path %s, with error %s ", home,
                       std::strerror(errno));
        return false;
    }
    // A directory that cannot be given to the user is removed again, so that the next attempt does
    // not find it and take it for a finished mount point.
    if (::chown(host.c_str(), uid, gid) != 0) {
        lockvaultd_log(name, "Failed to chown path %s for uid=%d, gid=%d with error %s ", home, uid,
                       gid, std::strerror(errno));
        ::rmdir(host.c_str());
        return false;
    }
    return true;
}

// A failing quick check asks for the full check with repair; neither outcome stops the mount.
void checkVolume(const std::string& node) {
    const char* name = "mountStratafsUserVolume";
    lockvaultd_log(name, "Quick fsck check");
    // A result of -1, when the tool could not be run or was killed by a signal, counts as a failed
    // quick check too and leads to the full one.
    int status = spawn_it_and_wait(kFsckTool, {"-q", node});
    if (status == 0) {
        lockvaultd_log(name, "fsck_stratafs -q success, skipping detailed fsck");
        return;
    }
    lockvaultd_log(name, "fsck_stratafs -q failed with %d, will need detailed fsck+fixup", status);
    lockvaultd_log(name, "fsck check+fixup of the volume");
    status = spawn_it_and_wait(kFsckTool, {"-fy", node});
    if (status == 0)
        lockvaultd_log(name, "fsck_stratafs: Device:%s success", node);
    else
        lockvaultd_log(name, "fsck_stratafs failed with %d", status);
}

// Success depends on the mount tool alone. Once it has returned 0 the mounted flag is set, and a
// failing chown or chmod afterwards is logged without undoing the mount.
bool runMount(platform::Dictionary& record, const std::string& node, const std::string& home,
              uint32_t uid, uint32_t gid) {
    const char* name = "mountStratafsUserVolume";
    lockvaultd_log(name, "Mounting the volume");
    int status = spawn_it_and_wait(kMountTool, {node, home});
    if (status != 0) {
        lockvaultd_log(name, "mountfs_stratafs failed with %d", status);
        return false;
    }
    lockvaultd_log(name, "mountfs_stratafs: Device:%s  mounted on %s", node, home);
    record[kQLVUserSessionVolumeMountedKey] = true;
    std::string host = platform::DevicePath(home);
    lockvaultd_log(name, "Set approp ownership on mounted path");
    // After the mount this path names the root of the volume and no longer the directory made by
    // ensureMountPoint, so the owner and mode set there do not apply and have to be set again.
    if (::chown(host.c_str(), uid, gid) != 0)
        lockvaultd_log(name, "Failed to set uid/gid:%d to path:%s", uid, home);
    lockvaultd_log(name, "Set approp permission on mounted path");
    if (::chmod(host.c_str(), 0700) != 0)
        lockvaultd_log(name, "Failed to set 0700 on mounted path:%s", home);
    return true;
}

// The mount table may name the device with or without the /dev/ prefix: node disk1s1 matches both
// disk1s1 and /dev/disk1s1.
bool sameDevice(const std::string& mountedFrom, const std::string& node) {
    return mountedFrom == node || mountedFrom == "/dev/" + node;
}

// The simulated file system keeps directory statistics for a home that asked for them, as
// a mark on the home; the figure is the bytes its tree holds.
constexpr const char* kDirStatsAttribute = "user.velbin.dirstats";

// Flags of 0 let the call create the attribute or replace it, so marking a home twice does no
// harm. Returns 0 or the errno value.
int maintainDirStats(const std::string& homePath) {
    const char one = '1';
    if (::lsetxattr(platform::DevicePath(homePath).c_str(), kDirStatsAttribute, &one, 1, 0) != 0)
        return errno;
    return 0;
}

// Declared early for updateDirStatsUserSessionStats. The body stands in the second unnamed
// namespace below, which within one source file is the same namespace as this one.
bool dirStatsBytesUsed(const std::string& homePath, uint64_t* used);

// On a native device the figures come from the file system that holds the home; elsewhere they
// come from adding up the files of a marked home.
void refreshSpaceFigures(platform::Dictionary& record) {
    if (lv_user_session_globals().isNative)
        updateNativeUserSessionStats(record);
    else
        updateDirStatsUserSessionStats(record);
}

} // namespace

// Goes by the type of the file system that holds /private/var. A failed query and an unknown type
// both give false, so callers take the non-Stratafs path in doubt.
bool IsStratafsDevice() {
    const char* name = "IsStratafsDevice";
    platform::simkernel::FileSystemStatus status;
    if (platform::simkernel::statFileSystem("/private/var", &status) != 0) {
        lockvaultd_log(name, "Could not statfs %s: %s", "/private/var", std::strerror(errno));
        return false;
    }
    if (status.typeName == "stratafs") {
        lockvaultd_log(name, "Found Stratafs Partition");
        return true;
    }
    if (status.typeName == "layerfs")
        lockvaultd_log(name, "Found Layerfs Partition");
    else
        lockvaultd_log(name,
                       "Found Neither Stratafs or Layerfs Partition, assuming Layerfs as default");
    return false;
}

// Returns the tool's exit status, 0 to 255, or -1 when it could not be started, could not be
// waited for or was ended by a signal. No shell is involved, so an argument with spaces stays one
// argument.
int spawn_it_and_wait(const std::string& path, const std::vector<std::string>& args) {
    std::vector<std::string> strings{path};
    strings.insert(strings.end(), args.begin(), args.end());
    // argv points into the strings above, so that vector must not change or go away before the
    // spawn. posix_spawn needs the null pointer at the end to find the length.
    std::vector<char*> argv;
    for (auto& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    // Just the program path is turned into a host path; argv keeps the device path as its first
    // entry, and the other arguments are passed as given.
    std::string program = platform::DevicePath(path);
    pid_t pid = -1;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        lockvaultd_log("spawn_it_and_wait", "Unable to spawn %s", path);
        return -1;
    }
    int status = 0;
    // A signal can interrupt the wait with EINTR while the child still runs. Giving up then would
    // leave the child unreaped and its result unknown.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool createStratafsUserVolume(platform::Dictionary& record, int64_t sizeBytes,
                              const std::string& volumeName) {
    const char* name = "createStratafsUserVolume";
    lockvaultd_log(name, "Creating an Stratafs UserVolume for username:%@", volumeName);
    // The shortened name is used for newfs and for the search afterwards. Searching with the full
    // name could miss a volume that was created under the shorter one.
    std::string volume = utf8Prefix(volumeName, kMaxVolumeName);
    std::string size = std::to_string(sizeBytes);
    lockvaultd_log(name, "Creating an Stratafs UserVolume for username:%s with size:%s", volume,
                   size);
    int status =
        spawn_it_and_wait(kNewfsTool, {"-v", volume, "-s", size, "-P", "-A", kDataContainer});
    if (status != 0) {
        lockvaultd_log(name, "newfs_aps failed with %d", status);
        return false;
    }
    lockvaultd_log(name, "newfs_aps Success");
    // False from here on means that the tool succeeded but the new volume could not be found; the
    // record then has no node or UUID from this call.
    if (!findNewVolume(record, volume)) {
        lockvaultd_log(name,
                       "Failed to obtain device node for the newly created volume for the User:%@",
                       volumeName);
        return false;
    }
    lockvaultd_log(name, "Successful creation of volume with  with user name %@", volumeName);
    return true;
}

// The record is read and not changed, so its node and UUID are still there after the volume is
// gone, and clearing them is up to the caller.
bool deleteStratafsUserVolume(const platform::Dictionary& record) {
    const char* name = "deleteStratafsUserVolume";
    std::string node = text(record, kQLVUserSessionVolumeDeviceNodeKey);
    lockvaultd_log(name, "Deleting Stratafs User Volume for the node %s", node);
    int result = platform::simkernel::StratafsVolumeDelete(node.c_str());
    if (result != 0) {
        lockvaultd_log(name, "deleteStratafsUserVolume failed with %d", result);
        return false;
    }
    lockvaultd_log(name, "deleteStratafsUserVolume succeeded");
    return true;
}

// True says that this call did the mounting. A volume that was mounted before gives false, as do a
// missing home path and a failed mount.
bool mountStratafsUserVolume(platform::Dictionary& record) {
    const char* name = "mountStratafsUserVolume";
    std::string node = text(record, kQLVUserSessionVolumeDeviceNodeKey);
    std::string home = text(record, kQLVUserSessionHomeDirKey);
    uint32_t uid = uint32_t(dict_get_int(record, kQLVUserSessionIDKey));
    uint32_t gid = uint32_t(dict_get_int(record, kQLVUserSessionGroupIDKey));
    lockvaultd_log(name, "Mounting Stratafs user mount for user %d", uid);
    if (home.empty() || !ensureMountPoint(home, uid, gid))
        return false;
    lockvaultd_log(name, "Checking to see if already mounted");
    bool mounted = false;
    // Just a 1 counts as mounted. If the mount table cannot be read, the check and the mount are
    // tried anyway, and the mount tool's result decides.
    if (isStratafsUserVolumeMounted(record, nullptr) == 1) {
        lockvaultd_log(name, "Volume already mounted");
    } else {
        checkVolume(node);
        mounted = runMount(record, node, home, uid, gid);
    }
    // This has to follow the mount: a tmp directory made earlier would lie under the mount point
    // and be hidden by the volume. It runs for a volume that was already mounted too, so its tmp
    // is emptied as well.
    setupStratafsUserVolumeTMP(record);
    return mounted;
}

// Answers 1 for mounted, 0 for not mounted or no node in the record, and kLVMountTableUnreadable
// when the table comes back empty. fsid may be null and is written for a match alone.
int isStratafsUserVolumeMounted(const platform::Dictionary& record, uint64_t* fsid) {
    std::string node = text(record, kQLVUserSessionVolumeDeviceNodeKey);
    if (node.empty())
        return 0;
    auto mounts = platform::simkernel::mountTable();
    if (mounts.empty())
        return kLVMountTableUnreadable;
    // The whole name counts: disk1s1 is not mounted because disk1s10 is.
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) {
        if (!sameDevice(it->mountedFrom, node))
            continue;
        // The two halves are packed with val[0] low and val[1] high: 0x10 and 0x2 give
        // 0x0000000200000010. The cast to uint32_t comes first because a negative val[0] would
        // otherwise be sign-extended and overwrite the high half with ones.
        if (fsid)
            *fsid = uint64_t(uint32_t(it->fsid.val[0])) | uint64_t(uint32_t(it->fsid.val[1])) << 32;
        return 1;
    }
    return 0;
}

// The flag is cleared after success alone, so a volume that could not be unmounted still counts as
// mounted and is picked up by a later unmountAllStratafsBackgroundUsersession.
bool unMountStratafsUserVolume(platform::Dictionary& record, uint32_t flags) {
    const char* name = "unMountStratafsUserVolume";
    std::string home = text(record, kQLVUserSessionHomeDirKey);
    int32_t uid = dict_get_int(record, kQLVUserSessionIDKey);
    lockvaultd_log(name, "Unmounting Stratafs volume with user %d: path %s", uid, home);
    int result = unmount_by_fsid(home, flags);
    if (result != 0) {
        lockvaultd_log(name, "unMountStratafsUserVolume failed with %d", result);
        return false;
    }
    lockvaultd_log(name, "unMountStratafsUserVolume success: user volume %s unmounted", home);
    record[kQLVUserSessionVolumeMountedKey] = false;
    return true;
}

bool unmountAllStratafsBackgroundUsersession() {
    const char* name = "unmountAllStratafsBackgroundUsersession";
    auto& table = lv_user_session_globals().userSessionTable;
    if (table.empty())
        return true;
    lockvaultd_log(name, "UNMOUNT BACKGROUND Stratafs VOLUMES, if mounted");
    for (const auto& record : table) {
        // Empty slots, sessions not flagged as mounted and the foreground session are passed over.
        // The last test matters most, since the unmount below is forced and would take the home
        // away from the user in front.
        if (!record || !dict_get_bool(*record, kQLVUserSessionVolumeMountedKey) ||
            dict_get_bool(*record, kQLVUserSessionForegroundKey))
            continue;
        int32_t uid = dict_get_int(*record, kQLVUserSessionIDKey);
        if (unMountStratafsUserVolume(*record, kLVForcedUnmount))
            lockvaultd_log(name, "Unmounted the Stratafs volume for user with uid:%d", uid);
        else
            lockvaultd_log(name, "Unmount of Stratafs volume failed for user with uid:%d", uid);
    }
    // True says that the table was worked through; an unmount that failed is in the log and in
    // that record's flag.
    return true;
}

// The recursive removal takes the tmp directory itself along with its contents, so someone has to
// make it again. homePath must not be empty, because the path would then be /tmp/ at the device's
// root; mountStratafsUserVolume checks this before it gets here.
void clearStratafsUserVoumeTMP(const std::string& homePath) {
    std::string tmp = platform::DevicePath(homePath + "/tmp/");
    if (platform::fs::removefile(tmp.c_str(), nullptr, platform::fs::kRemoveFileRecursive) == 0)
        lockvaultd_log("clearStratafsUserVoumeTMP", "CLEARED TMP path for the Users");
    else
        lockvaultd_log("clearStratafsUserVoumeTMP", "FAILED to CLEAR TMP path for the Users");
}

bool setupStratafsUserVolumeTMP(const platform::Dictionary& record) {
    lockvaultd_log("setupStratafsUserVolumeTMP", "Ensuring tmp path set and cleared");
    std::string home = text(record, kQLVUserSessionHomeDirKey);
    clearStratafsUserVoumeTMP(home);
    // Clearing has to come first: createRow skips a directory that exists, so a leftover tmp would
    // keep its old mode and owner. The last argument limits the work to the tmp row, and the one
    // before it leaves the users root alone.
    CreateUserSessionDefaultPaths(home, uint32_t(dict_get_int(record, kQLVUserSessionIDKey)),
                                  uint32_t(dict_get_int(record, kQLVUserSessionGroupIDKey)), false,
                                  true);
    return true;
}

// Accepts a bare node name: disk1s2 becomes /dev/disk1s2. Anything that does not start with
// "disk", an empty string included, gives just /dev/.
std::string stratafsDevicePathForNode(const std::string& deviceNode) {
    if (deviceNode.rfind("disk", 0) == 0)
        return "/dev/" + deviceNode;
    return "/dev/";
}

void setStratafsVolumeIDForKeyBag(int32_t handle, int32_t uid, const platform::Dictionary* record,
                                  int cookieFlag) {
    const char* name = "setStratafsVolumeIDForKeyBag";
    if (!record)
        return;
    std::string device =
        stratafsDevicePathForNode(text(*record, kQLVUserSessionVolumeDeviceNodeKey));
    // The cookie needs no UUID, so it is set before the UUID is looked at and also for a record
    // that has none. The mapping further down is made just when a UUID is present and parses.
    if (cookieFlag == 1)
        LVSetCookie(handle, device, nullptr);
    const std::string* uuidText = dict_get_string(*record, kQLVUserSessionVolumeUUIDKey);
    if (!uuidText)
        return;
    lockvaultd_log(name, "Updating VolumeUUID %@", *uuidText);
    auto uuid = platform::Uuid::parse(*uuidText);
    if (!uuid) {
        lockvaultd_log(name, "uuid_parse failed");
        return;
    }
    lockvaultd_log(name, "uuid_parse SUCCESS");
    LVMapVolume(handle, uid, device, uuid->bytes().data());
}

bool updateNativeUserSessionStats(platform::Dictionary& record) {
    std::string home = text(record, kQLVUserSessionHomeDirKey);
    struct statfs fs {};
    // On failure the three figures are written as 0, so values from an earlier refresh do not stay
    // in the record as if they were current.
    if (home.empty() || ::statfs(platform::DevicePath(home).c_str(), &fs) != 0) {
        lockvaultd_log("updateNativeUserSessionStats", "STATFS failed for session %d",
                       dict_get_int(record, kQLVUserSessionIDKey));
        record[kQLVUserSessionQuotaLimitKey] = int64_t(0);
        record[kQLVUserSessionQuotaSoftLimitKey] = int64_t(0);
        record[kQLVUserSessionQuotaUsedKey] = int64_t(0);
        return false;
    }
    // Both factors are widened to 64 bits before the multiplication, so large volumes do not
    // overflow. With 4096-byte blocks, 1000 in total and 400 free, total is 4096000, free is
    // 1638400 and used becomes 2457600.
    int64_t total = int64_t(fs.f_bsize) * int64_t(fs.f_blocks);
    int64_t free = int64_t(fs.f_bsize) * int64_t(fs.f_bfree);
    record[kQLVUserSessionQuotaLimitKey] = total;
    // The soft limit equals the hard one here, as the size of the file system is the single bound.
    record[kQLVUserSessionQuotaSoftLimitKey] = total;
    record[kQLVUserSessionQuotaUsedKey] = free < total ? total - free : total;
    return true;
}

// Fills in the used figure alone and writes both limits as 0. A home that is not marked for
// statistics, or cannot be walked, is recorded with 0 bytes used.
void updateDirStatsUserSessionStats(platform::Dictionary& record) {
    const char* name = "updateDirStatsUserSessionStats";
    int32_t uid = dict_get_int(record, kQLVUserSessionIDKey);
    lockvaultd_log(name, "Calling StratafsIOC_GET_DIR_STATS for uid:%d", uid);
    uint64_t used = 0;
    if (dirStatsBytesUsed(text(record, kQLVUserSessionHomeDirKey), &used)) {
        lockvaultd_log(name, "StratafsIOC_GET_DIR_STATS SUCCESS for uid:%d", uid);
    } else {
        lockvaultd_log(name, "StratafsIOC_GET_DIR_STATS failed or uid:%d", uid);
        used = 0;
    }
    record[kQLVUserSessionQuotaUsedKey] = int64_t(used);
    record[kQLVUserSessionQuotaLimitKey] = int64_t(0);
    record[kQLVUserSessionQuotaSoftLimitKey] = int64_t(0);
}

LVUserSessionVolumeEnvironment lv_user_volume_environment() {
    // The entries are matched to the struct's members by position, so their order must follow its
    // declaration.
    return {IsStratafsDevice, maintainDirStats, refreshSpaceFigures};
}

namespace {

bool dirStatsBytesUsed(const std::string& homePath, uint64_t* used) {
    if (homePath.empty())
        return false;
    std::string host = platform::DevicePath(homePath);
    char mark = 0;
    // The mark has to be exactly one byte. A missing attribute or a longer value makes the call
    // return -1 and an empty value makes it return 0, and each of these means no statistics for
    // this home.
    if (::lgetxattr(host.c_str(), kDirStatsAttribute, &mark, 1) != 1)
        return false;
    char* paths[] = {host.data(), nullptr};
    // Links are not followed and other mounted file systems are not entered, so just what lies in
    // the home's own tree is counted.
    FTS* tree = ::fts_open(paths, FTS_NOCHDIR | FTS_PHYSICAL | FTS_XDEV, nullptr);
    if (!tree)
        return false;
    *used = 0;
    // Adds up the space allocated to regular files, not their length: st_blocks counts units of
    // 512 bytes, so a file with 8 blocks adds 4096 even if it holds one byte. Directories
    // themselves add nothing.
    while (FTSENT* entry = ::fts_read(tree))
        if (entry->fts_info == FTS_F && entry->fts_statp)
            *used += uint64_t(entry->fts_statp->st_blocks) * 512;
    ::fts_close(tree);
    return true;
}

} // namespace

} // namespace lockvaultd
