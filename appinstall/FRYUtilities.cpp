/*
 * Builds the paths under the mobile user's Library for logs, staged transfers and data, and
 * supplies small helpers for transactions and dictionary checks. The log and staging folders are
 * made through openDirectory, whose descriptor either goes to the caller or is closed at once when
 * just the folder's existence matters. Staged folders are then created relative to an open parent
 * by FRYMakeRandomDirAt and removed by name through FRYRemoveStagedItem. Failures are reported as
 * POSIX errors, so errno is copied before logging can change it.
 */
#include "appinstall/FRYUtilities.h"

#include "appinstall/FRYErrors.h"
#include "appinstall/FRYLog.h"
#include "platform/devinfo/DeviceInformation.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/GuardedFolder.h"
#include "platform/fs/BeneathDirectory.h"
#include "platform/tube/Transaction.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

namespace appinstall {

using platform::fs::FileURL;

static constexpr const char* kLogName = "com.velbin.wareferry";
static constexpr int kLogLevel = 5;
static constexpr uint64_t kLogFileSize = 262144;

// The mobile user's Library (user domain).
static FileURL userLibraryDirectory() {
    return FileURL::fileURLWithPath(platform::DevicePath("/private/var/mobile/Library"), true);
}

static FileURL userCachesDirectory() {
    return userLibraryDirectory().URLByAppendingPathComponent("Caches", true);
}

// Opens the directory, making it and its parents; the mobile user may change the folders
// above it, so none of their links is followed and the directory must be this process's own.
static int openDirectory(const FileURL& url, platform::Error* error) {
    int fd = platform::GuardedFolder::open(url.path(), platform::GuardedFolder::Missing::Make);
    if (fd < 0)
        platform::setError(error, platform::Error::posix(errno));
    // The caller owns this descriptor and must close it; a negative value means error has already
    // been given the errno.
    return fd;
}

static bool createDirectory(const FileURL& url, platform::Error* error) {
    int fd = openDirectory(url, error);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool FRYIsInternalBuild() {
    static std::once_flag once;
    static bool internal = false;
    // Threads that arrive during the first call wait here until the answer is stored, so none of
    // them returns the initial false.
    std::call_once(once, [] { internal = QDGetBoolAnswer("InternalBuild"); });
    return internal;
}

FileURL FRYCopyLogDirectory() {
    FileURL url = userLibraryDirectory().URLByAppendingPathComponent("Logs/Wareferry", true);
    platform::Error error;
    if (!createDirectory(url, &error))
        FRYLog(kFRYLogLevelError, "FRYCopyLogDirectory",
               "Failed to create log directory at \"%@\": %@", url.path(), error);
    return url;
}

// FRYCopyLogDirectory comes first because it also makes the folder, which has to exist before disk
// logging is pointed at a file in it.
void FRYSetUpLogging() {
    std::string path = FRYCopyLogDirectory().URLByAppendingPathComponent("Wareferry.log").path();
    QLLogHandle* handle = QLLogOpen(kLogName, kLogLevel);
    // Release order pairs with an acquire load elsewhere, so a thread that sees the pointer also
    // sees the handle's finished set-up.
    gFRYLogHandle.store(handle, std::memory_order_release);
    // Without a handle the conduit's own log cannot carry this message, so it goes to the system
    // log.
    if (!handle)
        syslog(LOG_ERR, "Failed to set up rotating logs at path %s", path.c_str());
    // With the 262144-byte size, four files come to 1048576 bytes on an internal build, against
    // 262144 for the single file otherwise.
    int fileCount = FRYIsInternalBuild() ? 4 : 1;
    QLLogEnableDiskLogging(handle, path, fileCount, kLogFileSize);
}

FileURL FRYStagingDirectoryURL() {
    return userCachesDirectory().URLByAppendingPathComponent("com.velbin.Wareferry.staging", true);
}

int FRYOpenStagingDirectory(platform::Error* error) {
    FileURL url = FRYStagingDirectoryURL();
    // Collected locally so the log line has the cause whatever the caller passed as error; it is
    // moved out only after logging.
    platform::Error failure;
    int fd = openDirectory(url, &failure);
    if (fd >= 0)
        return fd;
    FRYLog(kFRYLogLevelError, "FRYCopyStagingDirectory", "Failed to create staging dir at %@ : %@",
           url.path(), failure);
    platform::setError(error, std::move(failure));
    return -1;
}

// Opening serves to make and check the folder; a caller that works relative to it should keep the
// descriptor from FRYOpenStagingDirectory instead.
FileURL FRYCopyStagingDirectory(platform::Error* error) {
    int fd = FRYOpenStagingDirectory(error);
    if (fd < 0)
        return {};
    ::close(fd);
    return FRYStagingDirectoryURL();
}

std::string FRYMakeRandomDirAt(int parentFd, const std::string& prefix, platform::Error* error) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // One generator per thread, seeded on first use there, so concurrent callers need no lock.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    // Starting at EEXIST lets the first pass into the loop. After that only a name collision earns
    // another try: EACCES, say, ends the loop at once, and 100 collisions in a row are reported as
    // EEXIST.
    int saved = EEXIST;
    for (int attempt = 0; attempt < 100 && saved == EEXIST; ++attempt) {
        std::string name = prefix;
        // sizeof counts the closing NUL, so 63 - 1 = 62 and the index runs from 0 to 61. Six
        // characters give 62^6, about 56.8 billion names.
        for (int i = 0; i < 6; ++i)
            name += kLetters[random() % (sizeof kLetters - 1)];
        // mkdirat either creates the folder or fails, so a returned name is never one that already
        // existed.
        if (::mkdirat(parentFd, name.c_str(), 0700) == 0)
            return name;
        saved = errno;
    }
    FRYLog(kFRYLogLevelError, "FRYRandomDirWithTemplateURL", "mkdtemp for %sXXXXXX failed: %s",
           prefix, strerror(saved));
    platform::setError(error, FRYCreateError("FRYRandomDirWithTemplateURL", 366,
                                             platform::kPOSIXErrorDomain, saved,
                                             "mkdtemp failed for %sXXXXXX", prefix));
    return {};
}

int FRYRemoveStagedItem(const std::string& name) {
    using platform::GuardedFolder;
    // Must match the last component in FRYStagingDirectoryURL, or removing the root would look for
    // a different folder.
    static constexpr const char* kStagingName = "com.velbin.Wareferry.staging";
    // The staging root is removed from the mobile user's Caches; anything else from the root.
    const bool root = name.empty();
    const std::string parent =
        root ? userCachesDirectory().path() : FRYStagingDirectoryURL().path();
    // An empty name opens Caches, where any owner is accepted because the folder is the mobile
    // user's; a name such as "ab" opens the staging root, which must belong to this process or
    // root. A missing parent fails rather than being made just to delete from it.
    int fd =
        GuardedFolder::open(parent, GuardedFolder::Missing::Fail,
                            root ? GuardedFolder::Owner::Anyone : GuardedFolder::Owner::SelfOrRoot);
    if (fd < 0)
        return errno;
    platform::fs::BeneathDirectory folder;
    int result = folder.openDescriptor(fd);
    return result != 0 ? result : folder.removeItem(root ? kStagingName : name);
}

FileURL FRYDataDirectoryURL() {
    return userLibraryDirectory().URLByAppendingPathComponent("Wareferry", true);
}

FileURL FRYRandomDirWithTemplateURL(const FileURL& templateURL, platform::Error* error) {
    // mkdtemp writes the chosen characters over the X's in place, so it needs a writable,
    // NUL-terminated copy.
    std::vector<char> path(templateURL.path().begin(), templateURL.path().end());
    path.push_back('\0');
    if (::mkdtemp(path.data()))
        return FileURL::fileURLWithPath(path.data(), true);
    int saved = errno;
    FRYLog(kFRYLogLevelError, "FRYRandomDirWithTemplateURL", "mkdtemp for %s failed: %s",
           templateURL.path(), strerror(saved));
    platform::setError(error, FRYCreateError("FRYRandomDirWithTemplateURL", 366,
                                             platform::kPOSIXErrorDomain, saved,
                                             "mkdtemp failed for %s", templateURL.path()));
    return {};
}

void FRYRunTransactionalTask(const std::shared_ptr<platform::dispatch::Queue>& queue,
                             std::function<void()> block) {
    // Begun on the calling thread, before queuing, so the transaction also covers the time the
    // block spends waiting in the queue.
    platform::tube::transactionBegin();
    queue->async([block = std::move(block)] {
        block();
        platform::tube::transactionEnd();
    });
}

// An absent class accepts everything on its side, and an empty dictionary passes. With only
// keyClass given, one wrong key returns false while values go unchecked.
bool FRYDictionaryContainsOnlyClasses(const platform::Dictionary* dictionary,
                                      std::optional<shared::ZEClass> keyClass,
                                      std::optional<shared::ZEClass> valueClass) {
    if (!dictionary)
        return false;
    for (const auto& [key, value] : *dictionary) {
        if (keyClass && !shared::ZEIsKindOfClass(platform::Value(key), *keyClass))
            return false;
        if (valueClass && !shared::ZEIsKindOfClass(value, *valueClass))
            return false;
    }
    return true;
}

} // namespace appinstall
