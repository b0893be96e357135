/*
 * Empties, copies, deletes and measures library files, and finds the processes that hold them
 * open. Truncating and deleting work on plain file calls, where a file already gone counts as
 * success, while copying goes through SQLite's backup API so that it reads committed WAL content.
 * The functions share no state, and each reports failure through its return value rather than by
 * throwing.
 */
#include "platform/medialib/SV3DatabaseFiles.h"

#include "platform/medialib/SVLog.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::medialib {

namespace {

constexpr const char* kSiblings[] = {"-wal", "-shm"};

// ENOENT counts as success, so a repeated removal gives the same answer. On false, errno still
// holds unlink's reason, which SV3DeleteAssetsAtPaths logs.
bool removeIfPresent(const std::string& path) {
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DatabaseHandle = std::unique_ptr<sqlite3, DatabaseCloser>;

DatabaseHandle openDatabase(const std::string& path, int flags) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    // SQLite can hand back a handle even when opening fails, and it has to be closed too, so
    // ownership is taken before rc is looked at.
    DatabaseHandle handle(db);
    if (rc != SQLITE_OK)
        return nullptr;
    sqlite3_busy_timeout(db, 10000);
    return handle;
}

// Resolves symlinks and relative parts, and accepts a path whose last parts do not exist. If
// resolving fails, the path comes back as given.
std::string canonical(const std::string& path) {
    std::error_code ec;
    auto resolved = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : resolved.string();
}

} // namespace

bool SV3TruncateDatabase(const std::string& path, int /*options*/) {
    // Without O_CREAT a missing main file is not made; it gives ENOENT, and the siblings are still
    // removed. With O_NOFOLLOW a symlink as the last component fails the open, and the function
    // returns before anything is changed.
    int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT) {
        SVLogForCategory(SVLogCategoryGeneral)
            .error("Could not open %{public}s to truncate it: errno %d", path, errno);
        return false;
    }
    bool ok = true;
    if (fd >= 0) {
        ok = ::ftruncate(fd, 0) == 0 && ::fsync(fd) == 0;
        ::close(fd);
    }
    // The removal stands left of && so that it runs even when the truncation or an earlier removal
    // has failed; ok only remembers the failure.
    for (const char* suffix : kSiblings)
        ok = removeIfPresent(path + suffix) && ok;
    return ok;
}

bool SV3CopyDatabase(const std::string& source, const std::string& destination) {
    // The source is opened before anything at the destination is deleted, so a source that cannot
    // be opened leaves an existing destination as it was.
    auto from = openDatabase(source, SQLITE_OPEN_READONLY);
    if (!from)
        return false;
    // SQLite would take a leftover WAL or rollback journal beside the new file for its own and
    // replay it, so the siblings go along with the old main file.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        if (!removeIfPresent(destination + suffix))
            return false;
    auto to = openDatabase(destination, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!to)
        return false;
    sqlite3_backup* backup = sqlite3_backup_init(to.get(), "main", from.get(), "main");
    if (!backup)
        return false;
    int rc = SQLITE_OK;
    do {
        // -1 asks for all remaining pages in one step, so a good run goes straight to SQLITE_DONE.
        // Busy and locked are the results SQLite lets a backup retry.
        rc = sqlite3_backup_step(backup, -1);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    // Finishing releases the backup object, so it is called on failure as well, and before either
    // connection closes.
    const int finished = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE || finished != SQLITE_OK) {
        SVLogForCategory(SVLogCategoryGeneral)
            .error("Copy of %{public}s to %{public}s failed: %{public}s", source, destination,
                   sqlite3_errstr(rc != SQLITE_DONE ? rc : finished));
        return false;
    }
    // Everything into the main file, so the copy stands alone.
    return sqlite3_exec(to.get(), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) ==
           SQLITE_OK;
}

// A path listed twice counts twice, since its second removal finds nothing there. Folders are not
// removed by unlink and end up in the log.
size_t SV3DeleteAssetsAtPaths(const std::vector<std::string>& paths) {
    size_t removed = 0;
    for (const auto& path : paths) {
        if (removeIfPresent(path))
            ++removed;
        else
            SVLogForCategory(SVLogCategoryGeneral)
                .error("Could not remove asset at %{public}s: errno %d", path, errno);
    }
    return removed;
}

uint64_t SV3GetDiskUsageForPath(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return 0;
    // st_blocks counts 512-byte units whatever the file system's block size: 8 blocks are 4096
    // bytes. A sparse file therefore counts for less than its length.
    uint64_t bytes = uint64_t(st.st_blocks) * 512;
    if (!S_ISDIR(st.st_mode))
        return bytes;
    std::error_code ec;
    // The error_code forms keep the walk from throwing. An error ends it, and the sum so far is
    // returned. Links are counted themselves, not what they point to.
    for (std::filesystem::recursive_directory_iterator it(path, ec), end; !ec && it != end;
         it.increment(ec)) {
        struct stat entry {};
        if (::lstat(it->path().c_str(), &entry) == 0)
            bytes += uint64_t(entry.st_blocks) * 512;
    }
    return bytes;
}

std::vector<pid_t> SV3GetProcessesWithOpenFileHandle(const std::string& path) {
    // The links under /proc show resolved absolute paths, so the given path must be resolved
    // before the two can be compared as text.
    const std::string target = canonical(path);
    std::vector<std::string> names = {target};
    for (const char* suffix : kSiblings)
        names.push_back(target + suffix);
    std::vector<pid_t> holders;
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    if (!proc)
        return holders;
    while (dirent* entry = ::readdir(proc.get())) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Names such as "self" parse to 0, and a name with anything after its digits leaves end
        // short of the terminator; neither is a process.
        if (pid <= 0 || *end)
            continue;
        const std::string fdDir = std::string("/proc/") + entry->d_name + "/fd";
        std::unique_ptr<DIR, int (*)(DIR*)> fds(::opendir(fdDir.c_str()), ::closedir);
        // The process may have exited since it was listed, or its descriptors may not be readable
        // by this one; it is then passed over.
        if (!fds)
            continue;
        while (dirent* fd = ::readdir(fds.get())) {
            char link[4096];
            const std::string linkPath = fdDir + "/" + fd->d_name;
            // readlink adds no terminator, so the name is built from n. "." and ".." are not links
            // and fail here.
            const ssize_t n = ::readlink(linkPath.c_str(), link, sizeof link - 1);
            if (n <= 0)
                continue;
            if (std::find(names.begin(), names.end(), std::string(link, size_t(n))) !=
                names.end()) {
                holders.push_back(pid_t(pid));
                // One match is enough, so a process holding both the main file and its "-wal" is
                // listed once.
                break;
            }
        }
    }
    return holders;
}

} // namespace platform::medialib
