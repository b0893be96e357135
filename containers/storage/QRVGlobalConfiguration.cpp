#include "containers/storage/QRVGlobalConfiguration.h"

#include "containers/front/QRVLog.h"
#include "platform/foundation/DevicePath.h"
#include "platform/users/UserDatabase.h"

#include <atomic>

namespace crated {

static constexpr uint32_t kDirectoryMode = 0755;
static constexpr int32_t kClassD = 4;
static constexpr const char* kMobileUserName = "mobile";

static std::atomic<QRVGlobalConfiguration*>& sharedSlot() {
    static std::atomic<QRVGlobalConfiguration*> slot{nullptr};
    return slot;
}

static std::mutex& sharedMutex() {
    static auto* m = new std::mutex;
    return *m;
}

QRVGlobalConfiguration& QRVGlobalConfiguration::sharedInstance() {
    QRVGlobalConfiguration* current = sharedSlot().load(std::memory_order_acquire);
    if (current)
        return *current;
    std::lock_guard guard(sharedMutex());
    current = sharedSlot().load(std::memory_order_relaxed);
    if (!current) {
        current = new QRVGlobalConfiguration;
        sharedSlot().store(current, std::memory_order_release);
    }
    return *current;
}

void QRVGlobalConfiguration::resetSharedInstanceForTesting() {
    std::lock_guard guard(sharedMutex());
    sharedSlot().store(nullptr, std::memory_order_release);
}

static FileURL deviceDirectory(const char* devicePath) {
    return FileURL::fileURLWithPath(platform::DevicePath(devicePath), true);
}

QRVGlobalConfiguration::QRVGlobalConfiguration()
    : homeDirectory_(deviceDirectory("/private/var/root/")),
      stowdHomeDirectory_(deviceDirectory("/private/var/stowd/")) {
    auto mobile = platform::users::getpwnam(kMobileUserName);
    if (!mobile) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "Failed to get mobile uid. This is bad");
        return;
    }
    currentMobileUserId_ = mobile->uid;
    QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "Current mobile user ID is %u",
           currentMobileUserId_);
}

FileURL QRVGlobalConfiguration::madeDirectory(std::optional<FileURL>& slot, const FileURL& base,
                                              const char* relativePath, uint32_t owner,
                                              int32_t protectionClass, const char* function,
                                              const char* failureFormat,
                                              std::optional<QRVDirectoryHandle>* opened) {
    FileURL url;
    {
        std::lock_guard guard(lock_);
        if (!slot)
            slot = QRVAppendPath(base, relativePath);
        url = *slot;
    }
    // Made outside the lock: every call makes it anyway, and making it may take long.
    platform::Error error;
    std::optional<QRVDirectoryHandle> made = QRVFileManager::defaultManager().makeDirectoryAtURL(
        url, true, kDirectoryMode, owner, protectionClass, &error);
    if (!made)
        QRVLog(kQRVLogLevelError, function, failureFormat, url.path(), error);
    else if (opened)
        *opened = std::move(made);
    return url;
}

FileURL QRVGlobalConfiguration::sharedContainersDirectory() {
    return madeDirectory(sharedContainersDirectory_, deviceDirectory("/private/var/containers"), "",
                         kQRVUnchangedOwner, kQRVNoProtectionClass, __PRETTY_FUNCTION__,
                         "Failed to create shared container dir at \"%@\": %@");
}

FileURL QRVGlobalConfiguration::bundleDirectory() {
    return madeDirectory(bundleDirectory_, sharedContainersDirectory(), "Bundle",
                         kQRVUnchangedOwner, kQRVNoProtectionClass, __PRETTY_FUNCTION__,
                         "Failed to create bundle dir at \"%@\": %@");
}

FileURL QRVGlobalConfiguration::logDirectory() {
    std::optional<FileURL> unkept;
    return madeDirectory(unkept, homeDirectory_, "Library/Logs/Hullkeeper", kQRVUnchangedOwner,
                         kClassD, __PRETTY_FUNCTION__,
                         "Failed to create log directory at \"%@\": %@");
}

FileURL QRVGlobalConfiguration::cachesDirectory() {
    return madeDirectory(cachesDirectory_, homeDirectory_, "Library/Caches/com.velbin.crated",
                         kQRVUnchangedOwner, kClassD, __PRETTY_FUNCTION__,
                         "Failed to create cache dir at \"%@\": %@");
}

FileURL QRVGlobalConfiguration::libraryDirectory() {
    return madeDirectory(libraryDirectory_, homeDirectory_, "Library/Hullkeeper",
                         kQRVUnchangedOwner, kClassD, __PRETTY_FUNCTION__,
                         "Failed to create library dir at \"%@\": %@");
}

FileURL QRVGlobalConfiguration::transientDirectory() {
    return madeDirectory(transientDirectory_, cachesDirectory(), "Temp", kQRVUnchangedOwner,
                         kQRVNoProtectionClass, __PRETTY_FUNCTION__,
                         "Failed to create transient dir at \"%@\": %@");
}

FileURL QRVGlobalConfiguration::stagingDirectory(std::optional<QRVDirectoryHandle>* opened) {
    return madeDirectory(stagingDirectory_, cachesDirectory(), "Staging", kQRVUnchangedOwner,
                         kQRVNoProtectionClass, __PRETTY_FUNCTION__,
                         "Failed to create staging dir at \"%@\": %@", opened);
}

FileURL QRVGlobalConfiguration::deathrowDirectory() {
    return madeDirectory(deathrowDirectory_, cachesDirectory(), "Dead", kQRVUnchangedOwner,
                         kQRVNoProtectionClass, __PRETTY_FUNCTION__,
                         "Failed to create deathrow dir at \"%@\": %@");
}

FileURL QRVGlobalConfiguration::replaceDirectory() {
    return madeDirectory(replaceDirectory_, libraryDirectory(), "Replace", kQRVUnchangedOwner,
                         kQRVNoProtectionClass, __PRETTY_FUNCTION__,
                         "Failed to create replace dir at \"%@\": %@");
}

FileURL QRVGlobalConfiguration::pendingUpdatesDirectory() {
    return madeDirectory(pendingUpdatesDirectory_, libraryDirectory(), "PendingUpdates",
                         kQRVUnchangedOwner, kQRVNoProtectionClass, __PRETTY_FUNCTION__,
                         "Failed to create updates dir at \"%@\": %@");
}

// Three levels, each made alone, so nothing above the installation daemon's home is made.
FileURL QRVGlobalConfiguration::madeTransientBundleLevels() {
    const QRVFileManager& manager = QRVFileManager::defaultManager();
    FileURL url = stowdHomeDirectory_;
    for (const char* level : {"Library", "Caches", "com.velbin.crated"}) {
        url = url.URLByAppendingPathComponent(level, true);
        platform::Error error;
        if (!manager.createDirectoryAtURLWithOwner(url, false, kDirectoryMode, kQRVInstallerUserId,
                                                   &error))
            QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
                   "Failed to create transient bundle dir at \"%@\": %@", url.path(), error);
    }
    return url;
}

FileURL QRVGlobalConfiguration::transientBundleDirectory() {
    FileURL url = madeTransientBundleLevels();
    std::lock_guard guard(lock_);
    if (!transientBundleDirectory_)
        transientBundleDirectory_ = url;
    return *transientBundleDirectory_;
}

FileURL QRVGlobalConfiguration::globalContainerBaseURLWithContentClass(
    QRVContainerContentClass containerClass, bool transient) {
    bool bundle = QRVIsBundleClass(containerClass);
    if (!bundle && !QRVIsSystemClass(containerClass))
        return {};
    FileURL base;
    if (!transient)
        base = sharedContainersDirectory();
    else
        base = bundle ? transientBundleDirectory() : transientDirectory();
    return QRVAppendPath(base, QRVClassPath(containerClass));
}

FileURL QRVGlobalConfiguration::containerDirectoryURLForUser(
    uint32_t userId, QRVContainerContentClass containerClass, bool transient,
    std::optional<QRVDirectoryHandle>* opened) {
    if (!QRVIsBundleClass(containerClass) && !QRVIsSystemClass(containerClass))
        return getPerUserConfigurationForUserId(userId)->containerDirectoryURLForContentClass(
            containerClass, transient, opened);
    FileURL root = globalContainerBaseURLWithContentClass(containerClass, transient);
    uint32_t owner = QRVIsBundleClass(containerClass) ? kQRVInstallerUserId : kQRVUnchangedOwner;
    platform::Error error;
    std::optional<QRVDirectoryHandle> made = QRVFileManager::defaultManager().makeDirectoryAtURL(
        root, true, kDirectoryMode, owner, kQRVNoProtectionClass, &error);
    if (!made)
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Failed to create container dir at \"%@\": %@", root.path(), error);
    else if (opened)
        *opened = std::move(made);
    return root;
}

FileURL QRVGlobalConfiguration::stagingDirectoryURLForUser(
    uint32_t userId, std::optional<QRVDirectoryHandle>* opened) {
    if (userId < kQRVFirstPerUserStagingUserId)
        return stagingDirectory(opened);
    return getPerUserConfigurationForUserId(userId)->stagingDirectory(opened);
}

std::shared_ptr<QRVPerUserConfiguration>
QRVGlobalConfiguration::getPerUserConfigurationForUserId(uint32_t userId) {
    std::lock_guard guard(lock_);
    auto& slot = perUserConfigurations_[userId];
    if (!slot)
        slot = std::make_shared<QRVPerUserConfiguration>(userId);
    return slot;
}

std::shared_ptr<QRVPerUserConfiguration>
QRVGlobalConfiguration::getPerUserConfigurationForCurrentMobileUser() {
    return getPerUserConfigurationForUserId(currentMobileUserId_);
}

const std::vector<std::string>& QRVGlobalConfiguration::appUserDataItemNames() {
    static const auto* names =
        new std::vector<std::string>{"Documents", "Library", "tmp", "Tillkit"};
    return *names;
}

bool QRVGlobalConfiguration::migrationFileExistsWithName(const std::string& name) {
    return QRVFileManager::defaultManager().itemExistsAtURL(
        libraryDirectory().URLByAppendingPathComponent(name));
}

} // namespace crated
