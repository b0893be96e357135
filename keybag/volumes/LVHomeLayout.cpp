/*
 * Creates a user's home directory and fills it with a fixed table of subdirectories, and can hand
 * a whole tree to a user. CreateFileLayout decides whether the home is new, makes it through
 * createHome, and then has CreateUserSessionDefaultPaths walk the table with createRow.
 * Directories already present are skipped, so the walk can be repeated. Failures on single rows
 * are logged and do not stop the rest.
 */
#include "keybag/volumes/LVHomeLayout.h"

#include "keybag/front/LVLog.h"
#include "keybag/sessions/LVUserSessionTable.h"
#include "platform/foundation/DevicePath.h"
#include "platform/fs/MakePath.h"
#include "platform/fs/ProtectionClass.h"
#include "platform/simkernel/KernelFacilities.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fts.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lockvaultd {

namespace {

// One directory to make under the home: its path relative to the home, the mode it is created with
// and the protection class it is given afterwards.
struct LayoutRow {
    const char* subdirectory;
    mode_t mode;
    int32_t protectionClass; // -1: left as made
};

// The default home layout, in the order it is made.
constexpr LayoutRow kLayout[] = {
    {"/tmp", 01777, -1},
    {"/Applications", 0755, -1},
    {"/Library", 0744, -1},
    {"/Library/AddressBook", 0700, -1},
    {"/Library/Application Support", 0755, -1},
    {"/Library/Caches", 0700, -1},
    {"/Library/Cookies", 0700, -1},
    {"/Library/Keyboard", 0700, -1},
    {"/Library/Logs", 0755, -1},
    {"/Library/Logs/CrashReporter", 0755, -1},
    {"/Library/Logs/CrashReporter/DiagnosticLogs", 0755, -1},
    {"/Library/Preferences", 0755, -1},
    {"/Library/Kestrio", 0700, -1},
    {"/Library/Pinlinks", 0700, -1},
    {"/Library/WebEngine", 0700, -1},
    {"/Media", 0740, -1},
    {"/Media/Downloads", 0755, 4},
    {"/Media/DCIM", 0740, -1},
    {"/Media/Photos", 0740, -1},
};
// CreateUserSessionDefaultPaths with tmpOnly takes just the first row, so the tmp entry has to
// stay at index 0.
constexpr size_t kTmpRow = 0;

const char* kName = "CreateUserSessionDefaultPaths";

// Uses lstat, so a symbolic link counts as present even when its target is missing. Any lstat
// failure counts as absent; the creation that follows then reports the real error.
bool exists(const std::string& devicePath) {
    struct stat st {};
    return ::lstat(platform::DevicePath(devicePath).c_str(), &st) == 0;
}

// The users root is world-writable without the sticky bit: that is the platform's layout.
void createUsersRoot() {
    if (exists(kLVUsersRoot)) {
        lockvaultd_log(kName, "Path: %s already exists\n", kLVUsersRoot);
        return;
    }
    std::string host = platform::DevicePath(kLVUsersRoot);
    lockvaultd_log(kName, "Creating path: %s", kLVUsersRoot);
    int error = platform::fs::mkpath_np(host.c_str(), 0777);
    if (error != 0 && error != EEXIST) {
        lockvaultd_log(kName, "failed to create: %s (%s)\n", kLVUsersRoot, std::strerror(error));
        return;
    }
    lockvaultd_log(kName, "path %s created, changing mode", kLVUsersRoot);
    // Creation is subject to the process umask and chmod is not: with a umask of 022 a requested
    // 0777 comes out as 0755 until this call.
    if (::chmod(host.c_str(), 0777) != 0) {
        lockvaultd_log(kName, "failed to change mode 0777 on: %s (%s)\n", kLVUsersRoot,
                       std::strerror(errno));
        return;
    }
    lockvaultd_log(kName, "Succeeded setting 0777 on Users");
}

void setRowClass(const std::string& path, int32_t protectionClass) {
    // O_NOFOLLOW and O_DIRECTORY make the open fail if the last component is a link or not a
    // directory, so the class cannot land on something else.
    int fd =
        ::open(platform::DevicePath(path).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        lockvaultd_log(kName, "failed (%s) to open path %s\n", std::strerror(errno), path);
        return;
    }
    int err = platform::fs::setProtectionClass(fd, protectionClass);
    if (err != 0)
        lockvaultd_log(kName, "failed (%s) to update class for %s\n", std::strerror(errno), path);
    lockvaultd_log(kName, "Setting PATH:%s to class:%d returned with err:%d", path, protectionClass,
                   err);
    ::close(fd);
}

// A directory that already exists keeps its mode, owner and class as they are. A new one is made,
// given to the user and, if its row asks for it, put in a protection class.
void createRow(const std::string& home, size_t index, uint32_t uid, uint32_t gid) {
    const LayoutRow& row = kLayout[index];
    std::string path = home + row.subdirectory;
    if (exists(path)) {
        lockvaultd_log(kName, "Path: %s already exits, skipping", path);
        return;
    }
    std::string host = platform::DevicePath(path);
    lockvaultd_log(kName, "Creating path: %s", path);
    int error = platform::fs::mkpath_np(host.c_str(), row.mode);
    // EEXIST means the directory appeared after the test above; it is then treated like one made
    // here and still gets its owner.
    if (error != 0 && error != EEXIST) {
        lockvaultd_log(kName, "failed to create: %s (%s)\n", path, std::strerror(error));
        return;
    }
    // Just the tmp row has its exact mode forced, since the umask would otherwise take away the
    // write access for everyone. The other rows keep the mode that creation gave them.
    if (index == kTmpRow && ::chmod(host.c_str(), row.mode) != 0)
        lockvaultd_log(kName, "failed to change permissions on: %s (%s)\n", path,
                       std::strerror(errno));
    lockvaultd_log(kName, "setting uid:%d, gid:%d", uid, gid);
    if (::lchown(host.c_str(), uid, gid) != 0)
        lockvaultd_log(kName, "failed to change ownership on: %s (%s)\n", path,
                       std::strerror(errno));
    if (row.protectionClass >= 0)
        setRowClass(path, row.protectionClass);
}

// Makes the home itself: 0700, owned by the user; removed again when it cannot be given away.
bool createHome(const std::string& home, uint32_t uid, uint32_t gid) {
    std::string host = platform::DevicePath(home);
    lockvaultd_log("CreateFileLayout", "pathname %s does not exist, creating", home);
    // mkdir makes one level, so the parent must exist. EEXIST is accepted for a home that appeared
    // after the caller's stat, and the chown below then applies to it.
    if (::mkdir(host.c_str(), 0700) != 0 && errno != EEXIST) {
        lockvaultd_log("CreateFileLayout", "Failed to created file path %s, with error %s ", home,
                       std::strerror(errno));
        return false;
    }
    if (::chown(host.c_str(), uid, gid) != 0) {
        lockvaultd_log("CreateFileLayout",
                       "Failed to chown path %s for uid=%d, gid=%d with error %s ", home, uid, gid,
                       std::strerror(errno));
        ::rmdir(host.c_str());
        return false;
    }
    return true;
}

} // namespace

void CreateUserSessionDefaultPaths(const std::string& homePath, uint32_t uid, uint32_t gid,
                                   bool usersRoot, bool tmpOnly) {
    if (usersRoot)
        createUsersRoot();
    size_t rows = tmpOnly ? 1 : std::size(kLayout);
    // Table order matters: /Library comes before /Library/Caches. Were a child first, making its
    // path would create the parent along the way, and the parent's own row would then be skipped
    // without its mode and owner.
    for (size_t i = 0; i < rows; ++i)
        createRow(homePath, i, uid, gid);
}

// False covers both an existing home and a failure, so a caller that needs the difference has to
// look elsewhere. True means the home was made and given to the user; rows that failed show up in
// the log alone.
bool CreateFileLayout(const std::string& homePath, uint32_t uid, uint32_t gid, bool usersRoot) {
    lockvaultd_log("CreateFileLayout", "CreateFileLayout: pathname:%s", homePath);
    struct stat st {};
    if (::stat(platform::DevicePath(homePath).c_str(), &st) == 0) {
        lockvaultd_log("CreateFileLayout", "Path already exists, returning");
        if (lv_user_session_globals().isNative)
            CreateUserSessionDefaultPaths(homePath, uid, gid, usersRoot, false);
        return false;
    }
    // Just ENOENT proves that the home is missing. After any other error, such as denied access,
    // creating it would be a guess.
    if (errno != ENOENT) {
        lockvaultd_log("CreateFileLayout", "Failed to stat file path %s, with error %s ", homePath,
                       std::strerror(errno));
        return false;
    }
    if (!createHome(homePath, uid, gid))
        return false;
    CreateUserSessionDefaultPaths(homePath, uid, gid, usersRoot, false);
    return true;
}

// Walks the tree without following links (FTS_PHYSICAL) and without entering other mounted file
// systems (FTS_XDEV). A 0 says that the walk was opened and run; the results of the single lchown
// calls are not part of it.
int chownTreeToUser(const std::string& path, uint32_t uid) {
    std::string host = platform::DevicePath(path);
    struct stat st {};
    if (::lstat(host.c_str(), &st) != 0)
        return EINVAL;
    char* paths[] = {host.data(), nullptr};
    FTS* tree = ::fts_open(paths, FTS_NOCHDIR | FTS_PHYSICAL | FTS_XDEV, nullptr);
    if (!tree)
        return errno;
    // fts returns a directory twice, before its contents as FTS_D and after them as FTS_DP.
    // Testing for FTS_D changes each directory once, on the way down.
    while (FTSENT* entry = ::fts_read(tree)) {
        // The uid doubles as the gid; links are changed themselves, never their targets.
        if (entry->fts_info == FTS_D || entry->fts_info == FTS_F)
            ::lchown(entry->fts_path, uid, uid);
    }
    ::fts_close(tree);
    return 0;
}

} // namespace lockvaultd
