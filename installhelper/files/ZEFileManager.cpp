#include "installhelper/files/ZEFileManager.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "installhelper/files/ZEFileManagerErrors.h"
#include "platform/fs/CopyFile.h"
#include "platform/fs/MakePath.h"
#include "platform/fs/RemoveFile.h"
#include "platform/fs/Rename.h"

namespace installhelper {

using files::fail;
using files::posixError;
using platform::Error;

ZEFileManager& ZEFileManager::defaultManager() {
    static ZEFileManager* manager = new ZEFileManager;
    return *manager;
}

bool ZEFileManager::removeItemAtURL(const FileURL& url, Error* error) const {
    static constexpr const char* kFn = "-[ZEFileManager removeItemAtURL:error:]";
    if (url.isNull())
        return fail(error, posixError(kFn, __LINE__, EFAULT,
                                      "nil url passed to -removeItemAtURL:error:"));
    int context = 0;
    platform::fs::RemoveFileState state;
    state.setErrorCallback([&context](platform::fs::RemoveFileState& s, const char* path) {
        int errnum = 0;
        if (s.errorNumber(&errnum) != 0) {
            ZELog(kZELogLevelError, "_RemoveFileErrorCallback",
                  "removefile hit error for %s but we failed to get the error number", path);
            errnum = ENOENT;
        } else if (errnum != ENOENT) {
            ZELog(kZELogLevelError, "_RemoveFileErrorCallback", "removefile hit error for %s : %s",
                  path, std::strerror(errnum));
        }
        if (context == 0)
            context = errnum;
        return int(platform::fs::kRemoveFileProceed);
    });
    int errnum = 0;
    if (platform::fs::removefile(url.path().c_str(), &state, platform::fs::kRemoveFileRecursive) != 0)
        errnum = errno;
    if (errnum == 0 || errnum == ENOENT)
        errnum = context == ENOENT ? 0 : context;
    if (errnum == 0)
        return true;
    return fail(error, posixError(kFn, __LINE__, errnum, "removefile of %@ failed: %s", url.path(),
                                  std::strerror(errnum)));
}

bool ZEFileManager::createDirectoryAtURL(const FileURL& url, bool withIntermediateDirectories,
                                         mode_t mode, int protectionClass, Error* error) const {
    static constexpr const char* kFn =
        "-[ZEFileManager createDirectoryAtURL:withIntermediateDirectories:mode:class:error:]";
    const char* path = url.path().c_str();
    if (withIntermediateDirectories) {
        int result = platform::fs::mkpath_np(path, mode);
        if (result != 0 && result != EEXIST)
            return fail(error, posixError(kFn, __LINE__, result, "mkpath_np of %@ failed: %s",
                                          url.path(), std::strerror(result)));
    } else if (::mkdir(path, mode) != 0 && errno != EEXIST) {
        int errnum = errno;
        return fail(error, posixError(kFn, __LINE__, errnum, "mkdir of %@ failed: %s", url.path(),
                                      std::strerror(errnum)));
    }
    if (protectionClass == -1)
        return true;
    int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        int errnum = errno;
        return fail(error, posixError(kFn, __LINE__, errnum, "opendir of %@ failed: %s",
                                      url.path(), std::strerror(errnum)));
    }
    int set = platform::fs::setProtectionClass(fd, protectionClass);
    int errnum = errno;
    ::close(fd);
    if (set == 0)
        return true;
    return fail(error, posixError(kFn, __LINE__, errnum,
                                  "Failed to setclass(%d) on directory %@: %s", protectionClass,
                                  url.path(), std::strerror(errnum)));
}

bool ZEFileManager::createDirectoryAtURL(const FileURL& url, bool withIntermediateDirectories,
                                         mode_t mode, Error* error) const {
    return createDirectoryAtURL(url, withIntermediateDirectories, mode, -1, error);
}

// For a copy or move that may find nothing: 1 when the source exists, 0 when it does not,
// -1 and *error when it cannot be told.
static int sourcePresence(const char* function, const FileURL& from, Error* error) {
    struct stat st {};
    if (::lstat(from.path().c_str(), &st) == 0)
        return 1;
    int errnum = errno;
    if (errnum == ENOENT)
        return 0;
    fail(error, posixError(function, __LINE__, errnum, "stat of %@ failed: %s", from.path(),
                           std::strerror(errnum)));
    return -1;
}

bool ZEFileManager::_copyItemAtURL(const FileURL& from, const FileURL& to, bool failIfSrcMissing,
                                   Error* error) const {
    static constexpr const char* kFn = "-[ZEFileManager _copyItemAtURL:toURL:failIfSrcMissing:error:]";
    if (!failIfSrcMissing) {
        int present = sourcePresence(kFn, from, error);
        if (present <= 0)
            return present == 0;
    }
    struct stat st {};
    if (::lstat(to.path().c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return fail(error, posixError(kFn, __LINE__, EEXIST,
                                      "destination %@ exists and is a directory", to.path()));
    uint32_t flags = platform::fs::kCopyFileAll | platform::fs::kCopyFileRecursive |
                     platform::fs::kCopyFileNoFollow | platform::fs::kCopyFileClone;
    if (platform::fs::copyfile(from.path().c_str(), to.path().c_str(), flags) == 0)
        return true;
    int errnum = errno;
    return fail(error, posixError(kFn, __LINE__, errnum, "copyfile of %@ to %@ failed: %s",
                                  from.path(), to.path(), std::strerror(errnum)));
}

bool ZEFileManager::copyItemAtURL(const FileURL& from, const FileURL& to, Error* error) const {
    return _copyItemAtURL(from, to, true, error);
}

bool ZEFileManager::copyItemIfExistsAtURL(const FileURL& from, const FileURL& to,
                                          Error* error) const {
    return _copyItemAtURL(from, to, false, error);
}

// Sources the system keeps after a cross-volume move.
static bool keepsMoveSource(const std::string& path) {
    return path.find("/Library/ApplicationBackups") != std::string::npos ||
           path.find("/System/Library/AppPlaceholders") != std::string::npos;
}

bool ZEFileManager::_moveItemAtURL(const FileURL& from, const FileURL& to, bool failIfSrcMissing,
                                   Error* error) const {
    static constexpr const char* kFn = "-[ZEFileManager _moveItemAtURL:toURL:failIfSrcMissing:error:]";
    if (!failIfSrcMissing) {
        int present = sourcePresence(kFn, from, error);
        if (present <= 0)
            return present == 0;
    }
    if (platform::fs::renameItem(from.path().c_str(), to.path().c_str()) == 0)
        return true;
    int errnum = errno;
    if (errnum != EXDEV && errnum != EROFS)
        return fail(error, posixError(kFn, __LINE__, errnum, "rename of %@ to %@ failed: %s",
                                      from.path(), to.path(), std::strerror(errnum)));
    if (!_copyItemAtURL(from, to, true, error))
        return false;
    if (errnum == EROFS || keepsMoveSource(from.path()))
        return true;
    Error removeError;
    if (!removeItemAtURL(from, &removeError))
        ZELog(kZELogLevelError, kFn, "Failed to remove move source after copy at %@ : %@",
              from.path(), removeError);
    return true;
}

bool ZEFileManager::moveItemAtURL(const FileURL& from, const FileURL& to, Error* error) const {
    return _moveItemAtURL(from, to, true, error);
}

bool ZEFileManager::moveItemIfExistsAtURL(const FileURL& from, const FileURL& to,
                                          Error* error) const {
    return _moveItemAtURL(from, to, false, error);
}

FileURL ZEFileManager::createTemporaryDirectoryInDirectoryURL(const FileURL& directory,
                                                              Error* error) const {
    static constexpr const char* kFn = "-[ZEFileManager createTemporaryDirectoryInDirectoryURL:error:]";
    platform::setError(error, Error());
    FileURL templateURL = directory.URLByAppendingPathComponent("temp.XXXXXX");
    std::string path = templateURL.path();
    if (::mkdtemp(path.data()))
        return FileURL::fileURLWithPath(path, true);
    int errnum = errno;
    Error underlying = posixError(kFn, __LINE__, errnum, "mkdtemp of %s failed: %s",
                                  templateURL.path(), std::strerror(errnum));
    platform::Dictionary details{{ZEPathArgumentErrorKey, templateURL.path()}};
    fail(error, _CreateAndLogError(kFn, __LINE__, ZEInstallerErrorDomain, kZEErrorGeneric,
                                   &underlying, &details, "Failed to create temp dir at path %s",
                                   templateURL.path()));
    return {};
}

bool ZEFileManager::itemExistsAtURL(const FileURL& url, Error* error) const {
    static constexpr const char* kFn = "-[ZEFileManager itemExistsAtURL:error:]";
    struct stat st {};
    if (::lstat(url.path().c_str(), &st) == 0)
        return true;
    int errnum = errno;
    if (errnum != ENOENT)
        ZELog(kZELogLevelError, kFn, "Failed to determine if %@ exists: %s", url.path(),
              std::strerror(errnum));
    return fail(error, posixError(kFn, __LINE__, errnum, "lstat of %s failed: %s", url.path(),
                                  std::strerror(errnum)));
}

bool ZEFileManager::itemExistsAtURL(const FileURL& url) const {
    return itemExistsAtURL(url, nullptr);
}

bool ZEFileManager::itemDoesNotExistAtURL(const FileURL& url) const {
    struct stat st {};
    if (::lstat(url.path().c_str(), &st) == 0)
        return false;
    int errnum = errno;
    if (errnum == ENOENT)
        return true;
    ZELog(kZELogLevelError, "-[ZEFileManager itemDoesNotExistAtURL:]",
          "Failed to determine if %@ exists: %s", url.path(), std::strerror(errnum));
    return false;
}

// The type of a directory entry, asking lstat when the directory does not say.
static unsigned char entryType(int dirfd, const struct dirent* entry) {
    if (entry->d_type != DT_UNKNOWN)
        return entry->d_type;
    struct stat st {};
    if (::fstatat(dirfd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return DT_UNKNOWN;
    if (S_ISDIR(st.st_mode))
        return DT_DIR;
    return S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
}

std::optional<std::vector<FileURL>>
ZEFileManager::urlsForItemsInDirectoryAtURL(const FileURL& url, bool ignoringSymlinks,
                                            Error* error) const {
    static constexpr const char* kFn =
        "-[ZEFileManager urlsForItemsInDirectoryAtURL:ignoringSymlinks:error:]";
    const std::string& path = url.path();
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    int errnum = errno;
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        fail(error, posixError(kFn, __LINE__, errnum, "_IterateDirectory for %s returned %s",
                               path, std::strerror(errnum)));
        return std::nullopt;
    }
    std::vector<FileURL> urls;
    for (;;) {
        errno = 0;
        struct dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        unsigned char type = entryType(::dirfd(dir), entry);
        if (ignoringSymlinks && type == DT_LNK) {
            ZELog(kZELogLevelDebug, kFn, "Ignoring symlink at %s/%s", path, name);
            continue;
        }
        urls.push_back(url.URLByAppendingPathComponent(name, type == DT_DIR));
    }
    errnum = errno;
    ::closedir(dir);
    if (errnum != 0) {
        fail(error, posixError(kFn, __LINE__, errnum, "_IterateDirectory for %s returned %s",
                               path, std::strerror(errnum)));
        return std::nullopt;
    }
    return urls;
}

namespace {

struct StoreDataItem {
    const char* name;
    const char* legacyFailureName;
};

constexpr std::array<StoreDataItem, 5> kStoreDataItems{{
    {"Manifest.plist", "ManifestCaptureFailed"},
    {"CantrelArtwork", "CantrelArtworkCaptureFailed"},
    {"CantrelMetadata.plist", "CantrelMetadataCaptureFailed"},
    {"GeoJSON", "GeoJSONCaptureFailed"},
    {"com.velbin.berthkit.companion_placeholder", "CompanionPlaceholderCaptureFailed"},
}};

} // namespace

bool ZEFileManager::captureStoreDataFromDirectory(const FileURL& from, const FileURL& to,
                                                  bool doCopy, bool failureIsFatal,
                                                  Error* error) const {
    static constexpr const char* kFn =
        "-[ZEFileManager captureStoreDataFromDirectory:toDirectory:doCopy:failureIsFatal:withError:]";
    for (const auto& item : kStoreDataItems) {
        FileURL source = from.URLByAppendingPathComponent(item.name);
        FileURL destination = to.URLByAppendingPathComponent(item.name);
        Error itemError;
        bool done = doCopy ? copyItemIfExistsAtURL(source, destination, &itemError)
                           : moveItemIfExistsAtURL(source, destination, &itemError);
        if (done)
            continue;
        platform::Dictionary details = ZELegacyDetails(item.legacyFailureName);
        Error captureError = _CreateAndLogError(
            kFn, __LINE__, ZEInstallerErrorDomain, kZEErrorStoreDataCaptureFailed, &itemError,
            &details, doCopy ? "Failed to copy %@ to %@" : "Failed to move %@ to %@",
            source.path(), destination.path());
        if (failureIsFatal)
            return fail(error, std::move(captureError));
    }
    return true;
}

} // namespace installhelper
