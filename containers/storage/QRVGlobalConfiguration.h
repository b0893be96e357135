#pragma once

#include "containers/storage/QRVContainerClass.h"
#include "containers/storage/QRVFileManager.h"
#include "containers/storage/QRVPerUserConfiguration.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace crated {

// Every directory crated keeps outside users' homes, the class roots, and the per-user
// configurations. Other code asks here for a path and never builds one itself.
class QRVGlobalConfiguration {
public:
    static QRVGlobalConfiguration& sharedInstance();
    // Tests: the next sharedInstance() is made anew under the current device root. The old
    // one is left alive, as shared objects are never destroyed.
    static void resetSharedInstanceForTesting();

    QRVGlobalConfiguration();
    QRVGlobalConfiguration(const QRVGlobalConfiguration&) = delete;
    QRVGlobalConfiguration& operator=(const QRVGlobalConfiguration&) = delete;

    const FileURL& homeDirectory() const { return homeDirectory_; }
    const FileURL& stowdHomeDirectory() const { return stowdHomeDirectory_; }

    // Each is made on every call (an existing one gets its owner and class again) and the URL
    // is kept, except logDirectory's. A failure is logged; the URL is returned all the same.
    FileURL sharedContainersDirectory();
    FileURL bundleDirectory();
    FileURL logDirectory();
    FileURL cachesDirectory();
    FileURL libraryDirectory();
    FileURL transientDirectory();
    // With opened, the directory (when made) stays open there for what the caller makes in it.
    FileURL stagingDirectory(std::optional<QRVDirectoryHandle>* opened = nullptr);
    FileURL deathrowDirectory();
    FileURL replaceDirectory();
    FileURL pendingUpdatesDirectory();
    FileURL transientBundleDirectory();

    // The class root of a bundle or system class, not made; null for every other class.
    FileURL globalContainerBaseURLWithContentClass(QRVContainerContentClass containerClass,
                                                   bool transient);
    // The class root of any class, made on every call; null for classes 0, 14 and up, and for
    // a per-user class of a user the user database does not know. With opened, the class root
    // (when made) stays open there for what the caller moves into it.
    FileURL containerDirectoryURLForUser(uint32_t userId, QRVContainerContentClass containerClass,
                                         bool transient,
                                         std::optional<QRVDirectoryHandle>* opened = nullptr);
    // The global staging directory below user 501, the user's own from 501 up; opened as for
    // stagingDirectory.
    FileURL stagingDirectoryURLForUser(uint32_t userId,
                                       std::optional<QRVDirectoryHandle>* opened = nullptr);

    std::shared_ptr<QRVPerUserConfiguration> getPerUserConfigurationForUserId(uint32_t userId);
    std::shared_ptr<QRVPerUserConfiguration> getPerUserConfigurationForCurrentMobileUser();
    // 0 when the mobile user could not be looked up.
    uint32_t currentMobileUserId() const { return currentMobileUserId_; }

    // "Documents", "Library", "tmp", "Tillkit".
    static const std::vector<std::string>& appUserDataItemNames();
    bool migrationFileExistsWithName(const std::string& name);

private:
    FileURL madeDirectory(std::optional<FileURL>& slot, const FileURL& base,
                          const char* relativePath, uint32_t owner, int32_t protectionClass,
                          const char* function, const char* failureFormat,
                          std::optional<QRVDirectoryHandle>* opened = nullptr);
    FileURL madeTransientBundleLevels();

    FileURL homeDirectory_;
    FileURL stowdHomeDirectory_;
    std::optional<FileURL> sharedContainersDirectory_;
    std::optional<FileURL> cachesDirectory_;
    std::optional<FileURL> libraryDirectory_;
    std::optional<FileURL> stagingDirectory_;
    std::optional<FileURL> deathrowDirectory_;
    std::optional<FileURL> replaceDirectory_;
    std::optional<FileURL> pendingUpdatesDirectory_;
    std::optional<FileURL> bundleDirectory_;
    std::optional<FileURL> transientDirectory_;
    std::optional<FileURL> transientBundleDirectory_;
    uint32_t currentMobileUserId_ = 0;
    std::map<uint32_t, std::shared_ptr<QRVPerUserConfiguration>> perUserConfigurations_;
    // Guards the kept URLs and the per-user map only; nothing is called with it held (a leaf
    // of the lock order in QRVQueues.h).
    std::mutex lock_;
};

} // namespace crated
