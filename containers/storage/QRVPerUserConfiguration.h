#pragma once

#include "containers/storage/QRVContainerClass.h"
#include "containers/storage/QRVFileManager.h"

#include <cstdint>
#include <mutex>
#include <optional>

namespace crated {

// The directories crated keeps for one user, under the home the user database gives. When the
// user database has no entry, every URL here is null and nothing is made.
class QRVPerUserConfiguration {
public:
    // initWithUserId: looks the user up and resolves its home once.
    explicit QRVPerUserConfiguration(uint32_t userId);
    QRVPerUserConfiguration(const QRVPerUserConfiguration&) = delete;
    QRVPerUserConfiguration& operator=(const QRVPerUserConfiguration&) = delete;

    uint32_t userId() const { return userId_; }
    const FileURL& userHomeDirectory() const { return userHomeDirectory_; }

    // Made (with intermediates, 0755, owner user) on every call; the URL is kept. With
    // opened, the directory (when made) stays open there for what the caller makes in it.
    FileURL userBaseDirectory(std::optional<QRVDirectoryHandle>* opened = nullptr);
    FileURL libraryDirectory();
    FileURL transientDirectory(std::optional<QRVDirectoryHandle>* opened = nullptr);
    FileURL stagingDirectory(std::optional<QRVDirectoryHandle>* opened = nullptr);
    // Never made.
    FileURL systemContainerBackupBaseDirectory();
    FileURL systemContainerBackupDirectory();
    FileURL systemGroupContainerBackupDirectory();
    FileURL oldLoggingPath() const;

    // Whether the user's home exists.
    bool existsUserBaseDirectory() const;

    // The class root of a per-user class (transient or not), made on every call and returned
    // even when making it failed; null for any other class. With opened, as above.
    FileURL
    containerDirectoryURLForContentClass(QRVContainerContentClass containerClass, bool transient,
                                         std::optional<QRVDirectoryHandle>* opened = nullptr);

private:
    FileURL madeDirectory(std::optional<FileURL>& slot, const char* relativePath,
                          const char* function, const char* failureFormat,
                          std::optional<QRVDirectoryHandle>* opened = nullptr);
    // The class root below its base, from the base's handle when there is one.
    std::optional<QRVDirectoryHandle> madeClassRoot(const std::optional<QRVDirectoryHandle>& base,
                                                    const FileURL& root, const char* classPath,
                                                    platform::Error* error) const;
    FileURL keptURL(std::optional<FileURL>& slot, const FileURL& base, const char* relativePath);

    const uint32_t userId_;
    std::optional<FileURL> userBaseDirectory_;
    std::optional<FileURL> transientDirectory_;
    std::optional<FileURL> stagingDirectory_;
    std::optional<FileURL> libraryDirectory_;
    std::optional<FileURL> systemContainerBackupBaseDirectory_;
    std::optional<FileURL> systemContainerBackupDirectory_;
    std::optional<FileURL> systemGroupContainerBackupDirectory_;
    FileURL userHomeDirectory_;
    // Guards the kept URLs only; nothing is called with it held (a leaf of the lock order in
    // QRVQueues.h).
    std::mutex lock_;
};

// The one way a path below a URL is formed here: each component of a relative path appended
// in turn, the last marked as a directory when asked.
FileURL QRVAppendPath(const FileURL& base, const char* relativePath, bool isDirectory = true);

} // namespace crated
