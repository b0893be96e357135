/*
 * Works out and creates the directories kept for one user, all below a home that is looked up and
 * resolved once in the constructor. Each URL is computed on first use and kept under lock_, while
 * the directories are made again on each request with the lock released. A null home passes
 * through QRVAppendPath as null, so nothing is created for an unknown user. Class roots are built
 * on the user or transient base, reusing the handle just opened for that base where possible.
 */
#include "containers/storage/QRVPerUserConfiguration.h"

#include "containers/front/QRVLog.h"
#include "platform/foundation/DevicePath.h"
#include "platform/users/UserDatabase.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace crated {

static constexpr uint32_t kDirectoryMode = 0755;
static constexpr const char* kCratedCaches = "Library/Caches/com.velbin.crated";

// "Library/Logs/X" is appended in three steps; "Library" and "Logs" are marked as directories and
// only "X" takes isDirectory. A null base stays null, and an empty relative path returns the base
// unchanged.
FileURL QRVAppendPath(const FileURL& base, const char* relativePath, bool isDirectory) {
    FileURL url = base;
    std::string_view rest(relativePath);
    while (!url.isNull() && !rest.empty()) {
        size_t slash = rest.find('/');
        std::string_view component = rest.substr(0, slash);
        // A trailing slash also leaves rest empty, so the component before it counts as the last
        // one.
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        url = url.URLByAppendingPathComponent(component, rest.empty() ? isDirectory : true);
    }
    return url;
}

// Symbolic links in the home are resolved; a home that cannot be resolved is used as given.
static FileURL resolvedHome(const std::string& deviceHome) {
    std::string host = platform::DevicePath(deviceHome);
    // With a null buffer, realpath allocates the result with malloc, so it must be released with
    // free.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(host.c_str(), nullptr), &std::free);
    return FileURL::fileURLWithPath(real ? std::string(real.get()) : host, true);
}

QRVPerUserConfiguration::QRVPerUserConfiguration(uint32_t userId) : userId_(userId) {
    // userHomeDirectory_ is set only in this constructor, which is why the other methods read it
    // without taking lock_.
    auto entry = platform::users::getpwuid(userId);
    if (!entry) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "Failed to getpwuid for uid: %u", userId);
        return;
    }
    userHomeDirectory_ = resolvedHome(entry->home);
}

FileURL QRVPerUserConfiguration::keptURL(std::optional<FileURL>& slot, const FileURL& base,
                                         const char* relativePath) {
    std::lock_guard guard(lock_);
    // A null result is not treated as kept but computed again on the next call.
    if (!slot || slot->isNull())
        slot = QRVAppendPath(base, relativePath);
    // Returns a copy made while the lock is still held, so callers never hold a reference into the
    // slot.
    return *slot;
}

FileURL QRVPerUserConfiguration::madeDirectory(std::optional<FileURL>& slot,
                                               const char* relativePath, const char* function,
                                               const char* failureFormat,
                                               std::optional<QRVDirectoryHandle>* opened) {
    // keptURL has released lock_ by the time it returns, so the disk work below runs unlocked and
    // several threads may make the same directory at once.
    FileURL url = keptURL(slot, userHomeDirectory_, relativePath);
    if (url.isNull())
        return url;
    platform::Error error;
    std::optional<QRVDirectoryHandle> made = QRVFileManager::defaultManager().makeDirectoryAtURL(
        url, true, kDirectoryMode, userId_, kQRVNoProtectionClass, &error);
    // A failure is only logged: the URL is still returned and opened is left untouched. Callers
    // that need to know whether the directory was made must look at opened, not at the URL. The
    // function argument makes the log name the public method rather than this helper.
    if (!made)
        QRVLog(kQRVLogLevelError, function, failureFormat, url.path(), error);
    else if (opened)
        *opened = std::move(made);
    return url;
}

FileURL QRVPerUserConfiguration::userBaseDirectory(std::optional<QRVDirectoryHandle>* opened) {
    return madeDirectory(userBaseDirectory_, "Containers", __PRETTY_FUNCTION__,
                         "Failed to create user base dir at \"%@\": %@", opened);
}

FileURL QRVPerUserConfiguration::libraryDirectory() {
    return madeDirectory(libraryDirectory_, "Library/Hullkeeper", __PRETTY_FUNCTION__,
                         "Failed to create user library dir at \"%@\": %@");
}

FileURL QRVPerUserConfiguration::transientDirectory(std::optional<QRVDirectoryHandle>* opened) {
    // Built once and kept for the life of the process; keptURL reads the pointer only when it has
    // to compute the URL.
    static const std::string path = std::string(kCratedCaches) + "/Temp";
    return madeDirectory(transientDirectory_, path.c_str(), __PRETTY_FUNCTION__,
                         "Failed to create transient dir at \"%@\": %@", opened);
}

FileURL QRVPerUserConfiguration::stagingDirectory(std::optional<QRVDirectoryHandle>* opened) {
    static const std::string path = std::string(kCratedCaches) + "/Staging";
    return madeDirectory(stagingDirectory_, path.c_str(), __PRETTY_FUNCTION__,
                         "Failed to create staging dir at \"%@\": %@", opened);
}

FileURL QRVPerUserConfiguration::systemContainerBackupBaseDirectory() {
    return keptURL(systemContainerBackupBaseDirectory_, userHomeDirectory_,
                   "Library/Backup/SystemContainers");
}

FileURL QRVPerUserConfiguration::systemContainerBackupDirectory() {
    // The base argument is evaluated before keptURL is entered. That matters because
    // systemContainerBackupBaseDirectory takes lock_ itself, and std::mutex must not be locked
    // twice by one thread.
    return keptURL(systemContainerBackupDirectory_, systemContainerBackupBaseDirectory(), "Data");
}

FileURL QRVPerUserConfiguration::systemGroupContainerBackupDirectory() {
    return keptURL(systemGroupContainerBackupDirectory_, systemContainerBackupBaseDirectory(),
                   "Shared");
}

FileURL QRVPerUserConfiguration::oldLoggingPath() const {
    return QRVAppendPath(userHomeDirectory_, "Library/Logs/Hullkeeper");
}

bool QRVPerUserConfiguration::existsUserBaseDirectory() const {
    if (userHomeDirectory_.isNull())
        return false;
    // Tests the home itself, not the "Containers" directory that userBaseDirectory makes, and
    // creates nothing.
    return QRVFileManager::defaultManager().itemExistsAtURL(userHomeDirectory_);
}

FileURL QRVPerUserConfiguration::containerDirectoryURLForContentClass(
    QRVContainerContentClass containerClass, bool transient,
    std::optional<QRVDirectoryHandle>* opened) {
    if (!QRVIsPerUserClass(containerClass)) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Invalid class for a per user container directory: %llu",
               (unsigned long long)containerClass);
        return {};
    }
    // Filled only when the base directory was made. It stays empty on failure, which sends
    // madeClassRoot to the full walk, and it lasts only for this call.
    std::optional<QRVDirectoryHandle> base;
    const char* classPath = QRVClassPath(containerClass);
    FileURL root = QRVAppendPath(transient ? transientDirectory(&base) : userBaseDirectory(&base),
                                 classPath);
    // Null here means that the user has no known home, so there is nothing to make.
    if (root.isNull())
        return root;
    platform::Error error;
    std::optional<QRVDirectoryHandle> made = madeClassRoot(base, root, classPath, &error);
    if (!made)
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Failed to create container dir at \"%@\": %@", root.path(), error);
    else if (opened)
        *opened = std::move(made);
    return root;
}

// The base was just made and opened: the class root is reached from it rather than from "/"
// once more. Anything unusual on the way (a link, a missing level that cannot be made) takes
// the walk from "/", whose rules and messages are the ones that count.
std::optional<QRVDirectoryHandle>
QRVPerUserConfiguration::madeClassRoot(const std::optional<QRVDirectoryHandle>& base,
                                       const FileURL& root, const char* classPath,
                                       platform::Error* error) const {
    // Opening comes first because the class root usually needs making only once; making it is the
    // second try. Both pass nullptr for the error, as a failure here only leads to the full walk
    // below, which is the one step that fills error.
    if (base) {
        std::optional<QRVDirectoryHandle> made = base->openPath(classPath, nullptr);
        if (!made)
            made = base->makeLastingPath(classPath, kDirectoryMode, nullptr);
        if (made) {
            (void)made->setOwner(userId_, userId_, nullptr); // as the walk: not fatal
            return made;
        }
    }
    return QRVFileManager::defaultManager().makeDirectoryAtURL(root, true, kDirectoryMode, userId_,
                                                               kQRVNoProtectionClass, error);
}

} // namespace crated
