/*
 * Backs up one library into an archive in the backups folder and puts an archive's files back over
 * the library. A backup collects the main file and its siblings, has an SVDMutableBackup write
 * them, and removes the oldest archive only after that write has succeeded. A restore picks an
 * archive by creation time or by name, lets SVDBackup extract it, and checks the names in it
 * before the library's folder is touched. Failures of either are logged and handed back through
 * the Error pointer, while a failed removal of an old archive is only logged.
 */
#include "songlibrary/Daemon/backup/SVDBackupController.h"

#include "platform/foundation/DevicePath.h"
#include "platform/fs/BeneathDirectory.h"
#include "platform/medialib/SVLog.h"
#include "songlibrary/Daemon/backup/SVDBackup.h"
#include "songlibrary/Daemon/backup/SVDBackupError.h"
#include "songlibrary/Daemon/backup/SVDMutableBackup.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace songvaultd {

using platform::Error;
namespace fs = std::filesystem;

namespace {

constexpr const char* kBackupExtension = ".svbackup";
// SQLite's suffixes for the files it keeps beside a database. They are appended to the whole file
// name, so "Songs.db" goes with "Songs.db-wal".
constexpr const char* kDatabaseSiblings[] = {"-wal", "-shm", "-journal"};

const platform::log::Logger& backupLog() {
    return platform::medialib::SVLogForCategory(platform::medialib::SVLogCategoryService);
}

std::string fileName(const std::string& path) {
    return fs::path(path).filename().string();
}

// The explicit length of 2 keeps the NUL in the search set. A name with a NUL inside would
// otherwise pass here and be cut short by c_str() in the system calls.
bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

// A symbolic link is not a regular file here, even when it points at one. With a folder descriptor
// of -1 the lookup fails and the answer is false.
bool isRegularAt(int folder, const std::string& name) {
    struct stat st {};
    return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

// The entries of a folder, in listing order, with the folder open for looking them up.
struct Listing {
    std::unique_ptr<DIR, int (*)(DIR*)> dir{nullptr, ::closedir};
    std::vector<std::string> names;

    // A folder that cannot be opened gives an empty listing rather than an error, so callers see
    // it as a folder without entries.
    explicit Listing(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        // On success the stream owns the descriptor and closedir closes it; on failure it is still
        // ours and has to be closed by hand.
        dir.reset(::fdopendir(fd));
        if (!dir) {
            ::close(fd);
            return;
        }
        while (dirent* entry = ::readdir(dir.get()))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.push_back(entry->d_name);
    }
    int fd() const { return dir ? ::dirfd(dir.get()) : -1; }
};

// Regular files whose extension is exactly the archives'.
std::vector<std::string> archiveNames(const Listing& listing) {
    // The comparison is case-sensitive, and a file named just ".svbackup" is left out because
    // std::filesystem treats such a name as having no extension.
    std::vector<std::string> names;
    for (const auto& entry : listing.names)
        if (fs::path(entry).extension() == kBackupExtension && isRegularAt(listing.fd(), entry))
            names.push_back(entry);
    return names;
}

// The birth time where the file system keeps one, else the last change of contents.
bool creationTime(int folder, const std::string& name, struct statx_timestamp& time, int& errnum) {
    struct statx info {};
    if (::statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &info) != 0) {
        errnum = errno;
        return false;
    }
    // statx reports in stx_mask which fields it filled in, so the birth time is read only when its
    // bit is set.
    time = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
    return true;
}

bool isBefore(const struct statx_timestamp& a, const struct statx_timestamp& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

// Moves the extracted file over `name` in the folder: the entry is replaced, never followed.
int placeFile(const std::string& source, int folder, const std::string& name) {
    // Within one file system the rename swaps the entry in a single step. Only EXDEV, which means
    // source and folder are on different mounts, leads on to the copy; any other errno is returned
    // as the result.
    if (::renameat(AT_FDCWD, source.c_str(), folder, name.c_str()) == 0)
        return 0;
    if (errno != EXDEV)
        return errno;
    // The copy is built under a hidden name in the destination folder, ".Songs.db.restoring" for
    // "Songs.db", so that the last step can again be a rename within one file system. A leftover
    // of that name is removed first, since O_EXCL refuses an existing entry.
    const std::string temporary = "." + name + ".restoring";
    ::unlinkat(folder, temporary.c_str(), 0);
    const int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const int out = ::openat(folder, temporary.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    int result = in < 0 || out < 0 ? errno : 0;
    char block[1 << 16];
    // Copies in blocks of 65536 bytes until read returns 0: 150000 bytes go as 65536, 65536 and
    // 18928. A short write ends the loop as a failure, and EIO stands in when errno is 0 so that
    // the result cannot pass for success.
    for (ssize_t n = 0; result == 0 && (n = ::read(in, block, sizeof block)) != 0;)
        result = n < 0 || ::write(out, block, size_t(n)) != n ? (errno ? errno : EIO) : 0;
    // The contents are flushed before the rename, so the final name is not given to data that has
    // yet to reach the disk.
    if (result == 0 && ::fsync(out) != 0)
        result = errno;
    if (in >= 0)
        ::close(in);
    if (out >= 0)
        ::close(out);
    if (result == 0 && ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0)
        result = errno;
    if (result != 0)
        ::unlinkat(folder, temporary.c_str(), 0);
    return result;
}

Error noSuchFile(const std::string& description) {
    return backupFileError(SVDBackupFileNoSuchFileError, description);
}

} // namespace

SVDBackupController::SVDBackupController(std::string databasePath, std::string backupsPath,
                                         SVDMediaLibraryPath libraryPaths)
    : databasePath_(std::move(databasePath)), backupsPath_(std::move(backupsPath)),
      libraryPaths_(std::move(libraryPaths)) {
    // The checks read the members because the parameters have already been moved from.
    if (databasePath_.empty())
        backupLog().fault("Invalid parameter not satisfying: %@", std::string("databasePath"));
    if (backupsPath_.empty())
        backupLog().fault("Invalid parameter not satisfying: %@", std::string("backupsPath"));
}

std::string SVDBackupController::archiveFileName(const std::string& databasePath,
                                                 platform::Date created) {
    const std::time_t seconds = std::time_t(created.unixSeconds());
    std::tm local{};
    ::localtime_r(&seconds, &local);
    // The stamp takes 17 characters with a four-digit year, plus the terminator. Its resolution is
    // one second, so two backups of one library dated within the same second get the same name.
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    // Only the last extension is dropped: "Songs.v2.db" gives a name that starts with "Songs.v2_".
    return fs::path(databasePath).stem().string() + "_" + stamp + kBackupExtension;
}

std::vector<std::string> SVDBackupController::databaseFilesToBackUp() const {
    const std::string folder = fs::path(databasePath_).parent_path().string();
    const std::string name = fileName(databasePath_);
    Listing listing(folder);
    std::vector<std::string> files;
    // Picks exact names out of the folder's listing, so a neighbour such as "Songs.db-old" is not
    // taken along. The result follows listing order, and the main file need not come first.
    for (const auto& entry : listing.names) {
        bool ours = entry == name;
        for (const char* suffix : kDatabaseSiblings)
            ours = ours || entry == name + suffix;
        if (ours && isRegularAt(listing.fd(), entry))
            files.push_back(folder + "/" + entry);
    }
    return files;
}

bool SVDBackupController::performBackupWithError(Error* error) {
    auto files = databaseFilesToBackUp();
    // An archive of nothing would still push a real one out of the folder.
    if (files.empty()) {
        backupLog().error("No database files to back up at path %{public}@", databasePath_);
        setError(error, noSuchFile("No database files at " + databasePath_));
        return false;
    }
    backupLog().notice("Preparing backup of database at path %{public}@", databasePath_);
    SVDMutableBackup backup;
    const std::string devicePath = platform::devicePathOf(databasePath_);
    // The manifest carries the device path, which a restore later resolves beneath the media root.
    // The host path is used when there is no device form.
    backup.setOriginalDatabasePath(devicePath.empty() ? databasePath_ : devicePath);
    backup.setDatabaseFiles(std::move(files));
    // Reading the date without a check relies on the SVDBackup constructor having set it.
    const std::string archive =
        backupsPath_ + "/" + archiveFileName(databasePath_, *backup.dateCreated());
    Error failure;
    if (!backup.writeToFile(archive, &failure)) {
        backupLog().error("Failed to create backup archive at path %{public}@ - %{public}@",
                          archive, failure.description());
        setError(error, failure);
        return false;
    }
    backupLog().notice("Backup successfully written to %{public}@", archive);
    // The new archive is counted too: two older ones and this one make 3, and removing the oldest
    // leaves two. A failed write has returned by now, so it costs no older archive.
    if (backupFilenames().size() >= 3)
        deleteOldestBackup();
    return true;
}

std::vector<std::string> SVDBackupController::backupFilenames() const {
    // The temporary Listing lives until the call returns, which keeps its descriptor open for the
    // file type checks.
    return archiveNames(Listing(backupsPath_));
}

std::optional<std::string> SVDBackupController::backupByCreationDate(bool newest) const {
    Listing listing(backupsPath_);
    std::optional<std::string> found;
    struct statx_timestamp foundTime {};
    for (const auto& name : archiveNames(listing)) {
        struct statx_timestamp time {};
        int errnum = 0;
        if (!creationTime(listing.fd(), name, time, errnum)) {
            backupLog().error("Error getting attributes for backup file at path %{public}@ - "
                              "%{public}@",
                              backupsPath_ + "/" + name, std::string(std::strerror(errnum)));
            break;
        }
        // The comparison is strict in both directions, so an archive with an equal time does not
        // displace the one found earlier.
        if (!found || (newest ? isBefore(foundTime, time) : isBefore(time, foundTime))) {
            found = name;
            foundTime = time;
        }
    }
    return found;
}

void SVDBackupController::deleteOldestBackup() const {
    const auto oldest = backupByCreationDate(false);
    if (!oldest)
        return;
    const std::string path = backupsPath_ + "/" + *oldest;
    backupLog().notice("Deleting oldest backup at path: %{public}@", path);
    if (::unlink(path.c_str()) != 0)
        backupLog().error("Error deleting oldest backup at path %{public}@ - %{public}@", path,
                          std::string(std::strerror(errno)));
}

bool SVDBackupController::performRestoreFromLastBackupWithError(Error* error) {
    const auto newest = backupByCreationDate(true);
    if (!newest) {
        backupLog().error("Latest backup files does not exist");
        setError(error, noSuchFile("No backup in " + backupsPath_));
        return false;
    }
    return performRestoreFromBackupNamed(*newest, error);
}

bool SVDBackupController::performRestoreFromBackupNamed(const std::string& name, Error* error) {
    const std::string archive = backupsPath_ + "/" + name;
    struct stat st {};
    // The name is checked before lstat is reached, so a name with a slash, or "..", is never
    // looked up outside the backups folder. A link in place of an archive is refused as well.
    if (!isPlainName(name) || ::lstat(archive.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        backupLog().error("Restore error: backup file does not exist at path %{public}@", archive);
        setError(error, noSuchFile("No backup at " + archive));
        return false;
    }
    // The extracted files live in a temporary folder owned by this object, so it must stay alive
    // until restoreBackup returns. An unreadable archive shows up as an empty file list, which
    // restoreBackup refuses.
    auto backup = SVDBackup::initWithBackupFilePath(archive);
    Error failure;
    if (!restoreBackup(*backup, &failure)) {
        backupLog().error("Failed to copy files to destination path. %{public}@",
                          failure.description());
        setError(error, failure);
        return false;
    }
    return true;
}

// Every check first, then the library's journal and logs removed (they belong to the file
// being replaced), then the files moved into place one by one.
bool SVDBackupController::restoreBackup(const SVDBackup& backup, Error* error) const {
    const auto& original = backup.originalDatabasePath();
    const auto relative = original ? libraryPaths_.relativeBeneathRoot(*original) : std::nullopt;
    if (backup.databaseFiles().empty() || !relative || !libraryPaths_.admit(*original)) {
        setError(error, noSuchFile("The backup holds no database file to restore"));
        return false;
    }
    const std::string main = fileName(*relative);
    for (const auto& file : backup.databaseFiles()) {
        bool ours = fileName(file) == main;
        for (const char* suffix : kDatabaseSiblings)
            ours = ours || fileName(file) == main + suffix;
        if (!ours) {
            setError(error, noSuchFile("The backup names a file other than the database's"));
            return false;
        }
    }
    platform::fs::BeneathDirectory root, folder;
    // For a relative path "Media/Songs.db" the slash is at 5, the parent is "Media" and the main
    // name "Songs.db". Without a slash the file sits directly in the media root, and root's own
    // descriptor is used below.
    const size_t slash = relative->rfind('/');
    int failed = root.open(platform::DevicePath(libraryPaths_.mediaRoot()));
    if (failed == 0 && slash != std::string::npos) {
        const std::string parent = relative->substr(0, slash);
        failed = root.makeFolders(parent, 0755);
        failed = failed ? failed : root.openFolder(parent, folder);
    }
    const int folderFd = slash == std::string::npos ? root.fd() : folder.fd();
    if (failed != 0) {
        setError(error, Error::posix(failed, "cannot open the folder of " + *original));
        return false;
    }
    // Used for log messages only; the work itself goes through folderFd.
    const std::string destination = fs::path(*original).parent_path().string();
    for (const char* suffix : kDatabaseSiblings) {
        const std::string sibling = main + suffix;
        // A sibling that is not there is the wished-for state, so ENOENT passes. SQLite could
        // otherwise apply an old log or journal to the restored main file.
        if (::unlinkat(folderFd, sibling.c_str(), 0) != 0 && errno != ENOENT) {
            // Saved at once, because the logging calls may change errno.
            const int errnum = errno;
            backupLog().error("Failed to delete existing file at path %{public}@ - %{public}@",
                              destination + "/" + sibling, std::string(std::strerror(errnum)));
            setError(error, Error::posix(errnum, "cannot remove " + sibling));
            return false;
        }
    }
    for (const auto& file : backup.databaseFiles()) {
        const std::string name = fileName(file);
        if (const int errnum = placeFile(file, folderFd, name)) {
            backupLog().error("Failed to copy database file from %{public}@ to %{public}@ - "
                              "%{public}@",
                              file, destination + "/" + name, std::string(std::strerror(errnum)));
            setError(error, Error::posix(errnum, "cannot restore " + name));
            return false;
        }
    }
    return true;
}

} // namespace songvaultd
