#include "keybag/keystore/DataProtectionBootstrap.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/fs/MakePath.h"
#include "platform/fs/ProtectionClass.h"
#include "platform/simkernel/KernelFacilities.h"
#include "platform/users/UserDatabase.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fts.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lockvaultd {

namespace {

constexpr uint32_t W = kDPRowCreateAndClass;
constexpr uint32_t T = kDPRowCreateAndClass | kDPRowTraverse;
constexpr uint32_t S = kDPRowSkip;
constexpr uint32_t K = kDPRowSkip | kDPRowSkipOnly;
constexpr int32_t D = platform::fs::kProtectionClassD;

constexpr DPDirectoryRow row(const char* path, uint32_t flags, mode_t mode, const char* owner,
                             const char* group) {
    return {path,
            uint32_t(std::char_traits<char>::length(path) + 1),
            flags,
            mode,
            owner,
            group,
            (flags & kDPRowCreateAndClass) ? D : 0};
}
constexpr DPDirectoryRow sys(const char* path, uint32_t flags, mode_t mode = 0755) {
    return row(path, flags, mode, "root", "wheel");
}
constexpr DPDirectoryRow usr(const char* path, uint32_t flags, mode_t mode = 0755) {
    return row(path, flags, mode, "mobile", "mobile");
}
constexpr DPDirectoryRow skip(const char* path) {
    return {path, uint32_t(std::char_traits<char>::length(path) + 1), K, 0, nullptr, nullptr, 0};
}

// Parents come before their children, so each directory is made with its own mode.
constexpr DPDirectoryRow kDirectoryTable[] = {
    sys("/keybags", W, 0700),
    sys("/db", W),
    sys("/logs", W),
    sys("/preferences", W),
    sys("/root", W, 0750),
    row("/run", W, 0775, "root", "daemon"),
    sys("/empty", W),
    sys("/tmp", W, 01777),
    sys("/spool", W),
    sys("/cache", W),
    sys("/scratch", W),
    sys("/swap", W, 0700),
    row("/radiod", W, 0755, "_radiod", "_radiod"),
    row("/stowd", W, 0755, "_stowd", "_stowd"),
    row("/db/keyringd", W, 0700, "_keyringd", "_keyringd"),
    sys("/db/pairing", W, 0700),
    sys("/db/analytics", W),
    sys("/db/chronod", W),
    sys("/db/appregistry", W),
    sys("/db/crated", W),
    sys("/db/svcmgr", W),
    sys("/db/crierd", W),
    sys("/db/devinfo", W),
    sys("/db/prefs", W),
    sys("/db/timezone", T),
    sys("/db/diagnostics", T),
    sys("/db/dhcp", T),
    sys("/logs/crashreports", T),
    sys("/logs/diagnostics", T),
    sys("/logs/boot", W),
    sys("/logs/install", W),
    sys("/logs/network", W),
    sys("/logs/power", W),
    sys("/preferences/system", W),
    sys("/preferences/network", T),
    sys("/preferences/power", W),
    sys("/root/Library", 0),
    sys("/root/Library/Preferences", W),
    sys("/root/Library/Caches", T),
    sys("/root/Library/Logs", T),
    sys("/root/Library/Pairing", W, 0700),
    sys("/root/Library/Keys", W, 0700),
    sys("/root/Library/Managed", W),
    sys("/root/Library/Cookies", W, 0700),
    sys("/root/Library/Trust", W, 0700),
    usr("/mobile", 0, 0711),
    usr("/mobile/Library", 0, 0711),
    usr("/mobile/Media", 0, 0750),
    usr("/mobile/Applications", S),
    usr("/mobile/Containers", S),
    sys("/containers", S),
    usr("/mobile/Library/Preferences", T),
    usr("/mobile/Library/Caches", T),
    usr("/mobile/Library/Logs", T),
    usr("/mobile/Library/Profiles", T),
    usr("/mobile/Library/Keyboard", T),
    usr("/mobile/Library/Cookies", W, 0700),
    usr("/mobile/Library/Accounts", W, 0700),
    usr("/mobile/Library/Assistant", W),
    usr("/mobile/Library/Notifications", W),
    usr("/mobile/Library/Sync", W),
    usr("/mobile/Library/Pairing", W, 0700),
    usr("/mobile/Library/Wallpaper", W),
    usr("/mobile/Library/Ringtones", W),
    usr("/mobile/Library/Fonts", W),
    usr("/mobile/Library/Maps", W),
    usr("/mobile/Library/Weather", W),
    usr("/mobile/Library/Clock", W),
    usr("/mobile/Library/Activity", W),
    usr("/mobile/Library/Calendar", W),
    usr("/mobile/Library/Media", W),
    usr("/mobile/Library/Logs/crashreports", W),
    usr("/mobile/Media/Downloads", W),
    usr("/mobile/Media/Purchases", W),
    usr("/mobile/Media/Recordings", W),
    // Skip-only rows: directories of services that keep their own classes.
    skip("/mobile/Library/Mail"),
    skip("/mobile/Library/Messages"),
    skip("/mobile/Library/AddressBook"),
    skip("/mobile/Library/Health"),
    skip("/mobile/Library/Notes"),
    skip("/mobile/Library/Voicemail"),
    skip("/mobile/Library/Passes"),
    skip("/mobile/Library/SongLibrary"),
    skip("/mobile/Library/Agenda"),
    skip("/mobile/Library/Consent"),
    skip("/mobile/Library/Photos"),
    skip("/mobile/Library/Backup"),
    skip("/mobile/Media/PhotoData"),
    skip("/mobile/Media/Camera"),
    skip("/mobile/Media/Music"),
    skip("/db/consent"),
    skip("/db/backup"),
    skip("/root/Library/Backup"),
    skip("/stowd/Library/Caches/com.velbin.mobile.stowd.staging"),
};

constexpr size_t countRows(uint32_t flags, size_t from, size_t to) {
    size_t n = 0;
    for (size_t i = from; i < to; ++i)
        n += kDirectoryTable[i].flags == flags;
    return n;
}
constexpr size_t kAllRows = std::size(kDirectoryTable);
static_assert(kAllRows == 94);
static_assert(countRows(W, 0, kDPCreatedRows) == 55);
static_assert(countRows(T, 0, kDPCreatedRows) == 13);
static_assert(countRows(0, 0, kDPCreatedRows) == 4);
static_assert(countRows(S, 0, kDPCreatedRows) == 3);
static_assert(countRows(K, kDPCreatedRows, kAllRows) == 19);

constexpr const char* kWhitelistMarker = "%s/root/.jpk_whitelist";
constexpr const char* kMigrateMarker = "%s/root/.jpk_migrate";
constexpr const char* kBootstrapMarker = "%s/root/.bootstrapped";

// The setup log while a whitelist setup runs, else standard output.
std::atomic<FILE*> gSetupLog{nullptr};

void setupLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void setupLog(const char* format, ...) {
    FILE* out = gSetupLog.load();
    va_list args;
    va_start(args, format);
    std::vfprintf(out ? out : stdout, format, args);
    va_end(args);
    std::fflush(out ? out : stdout);
}

std::string host(const std::string& devicePath) {
    return platform::DevicePath(devicePath);
}

std::string formatPath(const char* format, const std::string& volume) {
    char buffer[PATH_MAX];
    std::snprintf(buffer, sizeof(buffer), format, volume.c_str());
    return buffer;
}

// The volume's device path without trailing slashes, when it exists.
bool resolveVolume(const char* volume, std::string* resolved) {
    char real[PATH_MAX];
    if (!::realpath(host(volume).c_str(), real))
        return false;
    std::string path = volume;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    *resolved = path;
    return true;
}

// The marker of a version, opened for reading and writing; made in class D when missing.
int openMarker(const std::string& path) {
    std::string hostPath = host(path);
    int fd = ::open(hostPath.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    fd = ::open(hostPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return fd;
    ::fchmod(fd, 0644);
    platform::fs::setProtectionClass(fd, D);
    return fd;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(host(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(host(path).c_str(), &st) == 0;
}

void setOwnership(const DPDirectoryRow& row, const std::string& path) {
    auto user = platform::users::getpwnam(row.owner);
    auto group = platform::users::getgrnam(row.group);
    if (!user || !group) {
        std::fprintf(stderr, "failed to get uid or gid for user '%s' or group '%s' (%s)\n",
                     row.owner, row.group, std::strerror(errno ? errno : ENOENT));
        return;
    }
    if (::lchown(host(path).c_str(), user->uid, group->gid) != 0)
        std::fprintf(stderr, "failed to change ownership on: %s (%s)\n", path.c_str(),
                     std::strerror(errno));
}

// Makes a missing row directory; false when it could not be made.
bool createRow(const DPDirectoryRow& row, const std::string& path) {
    int err = platform::fs::mkpath_np(host(path).c_str(), row.mode);
    if (err != 0 && err != EEXIST) {
        std::fprintf(stderr, "failed to create: %s (%s)\n", path.c_str(), std::strerror(err));
        return false;
    }
    if (std::strcmp(row.path, "/tmp") == 0 && ::chmod(host(path).c_str(), row.mode) != 0)
        std::fprintf(stderr, "failed to change permissions on: %s (%s)\n", path.c_str(),
                     std::strerror(errno));
    setOwnership(row, path);
    return true;
}

const DPDirectoryRow* rowForRelativePath(const std::string& relative) {
    for (const auto& row : kDirectoryTable) {
        if (::strcasecmp(row.path, relative.c_str()) == 0)
            return &row;
    }
    return nullptr;
}

void migrateTree(const std::string& volume, int options) {
    walk_hierarchy(
        volume,
        [&](const std::string& path) {
            std::string relative = path.size() > volume.size() ? path.substr(volume.size()) : "";
            if (const DPDirectoryRow* row = rowForRelativePath(relative)) {
                if (row->flags & kDPRowCreateAndClass) {
                    std::printf("WHITE LISTED: %s\n", path.c_str());
                    return false;
                }
                if (row->flags & kDPRowSkip) {
                    std::printf("SKIPPED: %s\n", path.c_str());
                    return false;
                }
            }
            set_path_class(path, D, platform::fs::kProtectionClassNone, options);
            return true;
        },
        [&](const std::string& path) {
            set_path_class(path, D, platform::fs::kProtectionClassC, options);
            return true;
        });
    std::fflush(stdout);
}

} // namespace

std::span<const DPDirectoryRow> dp_directory_table() {
    return kDirectoryTable;
}

int jpk_setupwhitelist_fs(const char* volume, int options) {
    if (!volume)
        return EINVAL;
    std::string v = volume;
    std::string tmp = formatPath("%s/tmp", v);
    int result = set_path_class(tmp, -1, D, options);
    if (result != 0)
        std::fprintf(stderr, "Unable to set %s to class D!\n", tmp.c_str());
    FILE* log = std::fopen(host(kDPSetupLogPath).c_str(), "w");
    gSetupLog.store(log);
    int marker = openMarker(formatPath(kWhitelistMarker, v));
    if (marker >= 0) {
        platform::FileDescriptor owner(marker);
        if (!(options & kDPForce) && version_file_matches(marker, kDPWhitelistVersion)) {
            result = 0;
        } else {
            setupLog("%s has different whitelist needed=%c\n", volume, kDPWhitelistVersion);
            bootstrap_data_volume(volume, options | kDPVerbose | kDPForce);
            traverse_bootstrap_paths(volume, options | kDPVerbose | kDPForce);
            setupLog("%s has been whitelisted with version:%c\n", volume, kDPWhitelistVersion);
            result = write_version_file(marker, kDPWhitelistVersion);
        }
    }
    gSetupLog.store(nullptr);
    if (log)
        std::fclose(log);
    return result;
}

int bootstrap_data_volume(const char* volume, int options) {
    if (!volume)
        return EINVAL;
    std::string resolved;
    if (!resolveVolume(volume, &resolved))
        return -1;
    if (!mount_supports_data_protection(resolved))
        return 0;
    std::string marker = formatPath(kBootstrapMarker, volume);
    if (options & kDPVerbose)
        setupLog("checking path: %s\n", marker.c_str());
    if (!(options & kDPForce) && ::access(host(marker).c_str(), R_OK) == 0) {
        if (options & kDPVerbose)
            setupLog("%s has already been bootstrapped\n", volume);
        return 0;
    }
    int result = 0;
    for (size_t i = 0; i < kDPCreatedRows; ++i) {
        const DPDirectoryRow& row = kDirectoryTable[i];
        std::string path = std::string(volume) + row.path;
        if (!exists(path) && !createRow(row, path))
            continue;
        if (!isDirectory(path)) {
            setupLog("failed %s is not a directory\n", path.c_str());
            continue;
        }
        if ((row.flags & kDPRowCreateAndClass) &&
            set_path_class(path, -1, row.protectionClass, options) != 0)
            result = -1;
    }
    if (result != 0)
        return result;
    int fd = ::open(host(marker).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        std::fprintf(stderr, "Could not create file: %s (%s)\n", marker.c_str(),
                     std::strerror(errno));
    else
        ::close(fd);
    return 0;
}

int traverse_bootstrap_paths(const char* volume, int options) {
    for (const auto& row : kDirectoryTable) {
        std::string path = std::string(volume) + row.path;
        if ((row.flags & kDPRowSkip) || !(row.flags & kDPRowTraverse)) {
            setupLog("SKIPPED: %s\n", path.c_str());
            continue;
        }
        setupLog("Traversing hierarchy: %s\n", path.c_str());
        walk_hierarchy(
            path,
            [&](const std::string& directory) {
                set_path_class(directory, -1, D, options);
                return true;
            },
            [](const std::string&) { return true; });
    }
    return 0;
}

int jpk_migrate_volume(const char* volume, int options) {
    if (!volume)
        return EINVAL;
    std::string resolved;
    if (!resolveVolume(volume, &resolved))
        return -1;
    if (!(options & kDPForce) && !mount_supports_data_protection(resolved))
        return 0;
    int marker = openMarker(formatPath(kMigrateMarker, volume));
    if (marker < 0)
        return 0;
    platform::FileDescriptor owner(marker);
    if (!(options & kDPForce) && version_file_matches(marker, kDPMigrateVersion))
        return 0;
    migrateTree(resolved, options | kDPVerbose);
    int result = write_version_file(marker, kDPMigrateVersion);
    if (result == 0 && (options & kDPVerbose))
        std::printf("Skipping migration of Applications\n");
    return result;
}

void walk_hierarchy(const std::string& path, const DPPathCallback& directory,
                    const DPPathCallback& file) {
    std::string root = host(path);
    char* roots[] = {root.data(), nullptr};
    FTS* tree = ::fts_open(roots, FTS_PHYSICAL | FTS_NOCHDIR | FTS_XDEV, nullptr);
    if (!tree)
        return;
    while (FTSENT* entry = ::fts_read(tree)) {
        std::string device = platform::devicePathOf(entry->fts_path);
        if (entry->fts_info == FTS_D) {
            if (!directory(device))
                ::fts_set(tree, entry, FTS_SKIP);
        } else if (entry->fts_info == FTS_F) {
            file(device);
        }
    }
    ::fts_close(tree);
}

int32_t get_path_class(const std::string& path) {
    int fd = ::open(host(path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int32_t protectionClass = -1;
    if (platform::fs::getProtectionClass(fd, &protectionClass) != 0)
        protectionClass = -1;
    ::close(fd);
    return protectionClass;
}

int set_path_class(const std::string& path, int32_t expectedClass, int32_t newClass, int options) {
    int32_t current = get_path_class(path);
    if (current == newClass || (expectedClass != -1 && current != expectedClass))
        return 0;
    if (options & kDPVerbose) {
        if (expectedClass == -1)
            setupLog("%s set %i\n", path.c_str(), newClass);
        else
            setupLog("%s update %i -> %i\n", path.c_str(), current, newClass);
    }
    int fd = ::open(host(path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    int err = fd < 0 ? errno : 0;
    if (fd >= 0) {
        if (platform::fs::setProtectionClass(fd, newClass) != 0)
            err = errno;
        ::close(fd);
    }
    if (err != 0)
        std::fprintf(stderr, "failed (%s) to update class for %s\n", std::strerror(err),
                     path.c_str());
    return err;
}

int mount_supports_data_protection(const std::string& path) {
    platform::simkernel::FileSystemStatus status;
    if (platform::simkernel::statFileSystem(path, &status) == 0 &&
        (status.flags & platform::simkernel::kMountFlagContentProtect))
        return 1;
    std::fprintf(stderr, "mount point (%s) does not support Data Protection\n", path.c_str());
    return 0;
}

bool version_file_matches(int fd, char version) {
    char byte = 0;
    ssize_t n = ::pread(fd, &byte, 1, 0);
    if (n < 0)
        std::fprintf(stderr, "failed to read version file (%s)\n", std::strerror(errno));
    return n == 1 && byte == version;
}

int write_version_file(int fd, char version) {
    if (::pwrite(fd, &version, 1, 0) == 1)
        return 0;
    int err = errno ? errno : EIO;
    std::fprintf(stderr, "failed to read version file (%s)\n", std::strerror(err));
    return err;
}

} // namespace lockvaultd
