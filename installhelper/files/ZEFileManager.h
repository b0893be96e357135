#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/fs/FileURL.h"
#include "platform/fs/ProtectionClass.h"

struct _ftsent;

namespace installhelper {

using platform::fs::FileURL;

// Extended attributes of bundle directories (stored with the "user." prefix).
inline constexpr const char* kZEPlaceholderAttribute = "user.com.velbin.stowd.placeholder";
inline constexpr const char* kZEInstallTypeAttribute = "user.com.velbin.stowd.installType";
inline constexpr const char* kZEUniqueInstallIDAttribute = "user.com.velbin.stowd.uniqueInstallID";

// The install helper's one gateway to the file system. It holds no state; any thread may
// use the shared instance, and every call is synchronous. Failures answer false or none and
// fill the optional error out-parameter.
class ZEFileManager {
public:
    // Made once, on first use; protection classes change by the kernel's rules.
    static ZEFileManager& defaultManager();

    // A missing item counts as removed.
    bool removeItemAtURL(const FileURL& url, platform::Error* error) const;
    // An existing directory counts as created; its class is still set (unless -1).
    bool createDirectoryAtURL(const FileURL& url, bool withIntermediateDirectories, mode_t mode,
                              int protectionClass, platform::Error* error) const;
    bool createDirectoryAtURL(const FileURL& url, bool withIntermediateDirectories, mode_t mode,
                              platform::Error* error) const;
    bool copyItemAtURL(const FileURL& from, const FileURL& to, platform::Error* error) const;
    bool copyItemIfExistsAtURL(const FileURL& from, const FileURL& to,
                               platform::Error* error) const;
    bool moveItemAtURL(const FileURL& from, const FileURL& to, platform::Error* error) const;
    bool moveItemIfExistsAtURL(const FileURL& from, const FileURL& to,
                               platform::Error* error) const;
    // A new "temp.XXXXXX" directory inside the directory.
    FileURL createTemporaryDirectoryInDirectoryURL(const FileURL& directory,
                                                   platform::Error* error) const;
    // Owner and group uid:gid, 0755 for directories and 0644 for the rest, throughout the
    // tree; links that leave it fail with code 70 when validated; ACLs removed when asked.
    // A regular file of the superuser with more than one link keeps its owner (logged).
    bool standardizeOwnershipAtURL(const FileURL& url, uid_t uid, gid_t gid,
                                   bool validateSymlinks, bool removeACLs,
                                   platform::Error* error) const;
    std::optional<std::vector<FileURL>> urlsForItemsInDirectoryAtURL(const FileURL& url,
                                                                     bool ignoringSymlinks,
                                                                     platform::Error* error) const;
    bool itemExistsAtURL(const FileURL& url, platform::Error* error) const;
    bool itemExistsAtURL(const FileURL& url) const;
    // True only when lstat fails with ENOENT.
    bool itemDoesNotExistAtURL(const FileURL& url) const;
    bool captureStoreDataFromDirectory(const FileURL& from, const FileURL& to, bool doCopy,
                                       bool failureIsFatal, platform::Error* error) const;
    // The real path of a suspicious URL when it lies inside the base; none otherwise.
    FileURL realPathForURL(const FileURL& suspicious, const FileURL& base) const;

    bool bundleAtURLIsPlaceholder(const FileURL& bundle) const;
    bool setInstallType(uint64_t installType, const FileURL& bundle, platform::Error* error) const;
    std::optional<uint64_t> installTypeForBundle(const FileURL& bundle,
                                                 platform::Error* error) const;
    bool setUniqueInstallID(const std::optional<std::string>& installID, const FileURL& bundle,
                            platform::Error* error) const;
    std::optional<std::string> uniqueInstallIDForBundle(const FileURL& bundle,
                                                        platform::Error* error) const;
    // Allocated bytes of the tree, hard-linked files counted once; never fails.
    uint64_t diskUsageForURL(const FileURL& url) const;

    // One entry of a physical walk; false and *error stop it.
    using TraversalBlock = std::function<bool(_ftsent* entry, platform::Error* error)>;
    bool _traverseDirectory(const FileURL& url, platform::Error* error,
                            const TraversalBlock& block) const;

private:
    bool _copyItemAtURL(const FileURL& from, const FileURL& to, bool failIfSrcMissing,
                        platform::Error* error) const;
    bool _moveItemAtURL(const FileURL& from, const FileURL& to, bool failIfSrcMissing,
                        platform::Error* error) const;
    bool standardizeEntry(_ftsent* entry, const FileURL& root, uid_t uid, gid_t gid,
                          bool validateSymlinks, bool removeACLs, platform::Error* error) const;
    bool _removeACLAtPath(const char* path, bool isDir, platform::Error* error) const;
    std::optional<std::string> _realPathForURL(const std::string& path,
                                               bool allowNonExistentPathComponents) const;
    std::optional<std::string> _realPathWhatExistsInPath(const std::string& path) const;
    bool _validateSymlink(const std::string& path, int startingDepth, int* endingDepth) const;
};

} // namespace installhelper
