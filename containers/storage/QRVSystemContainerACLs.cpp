#include "containers/storage/QRVSystemContainerACLs.h"

#include "containers/front/QRVError.h"
#include "containers/front/QRVLog.h"
#include "containers/storage/QRVMetadata.h"
#include "platform/membership/Membership.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace crated {

namespace acl = platform::acl;
using platform::Error;
using AclHandle = std::unique_ptr<acl::acl_struct, QRVAclDeleter>;

namespace {

template <class... Args>
bool aclFailure(Error* error, const char* function, int line, const char* format,
                const Args&... args) {
    platform::setError(error, QRVCreateError(function, line, kQRVErrorDomain, kQRVErrorACLFailed,
                                             nullptr, nullptr, 1, format, args...));
    return false;
}

bool containsMetadataFileName(const char* path) {
    return std::strstr(path, kQRVMetadataFileName) != nullptr;
}

bool isDirectoryEntry(const QRVTraversalEntry& entry) {
    return entry.info == FTS_D;
}

bool isLink(const QRVTraversalEntry& entry) {
    return entry.info == FTS_SL;
}

// Links are skipped: Linux changes no mode on a link itself, and following it would change
// whatever it points at.
void changeMode(const char* path, mode_t mode, bool link) {
    if (link)
        return;
    if (::fchmodat(AT_FDCWD, path, mode, AT_SYMLINK_NOFOLLOW) != 0)
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "Could not chmod %s: %s", path,
               std::strerror(errno));
}

void changeOwner(const char* path, uint32_t uid, uint32_t gid) {
    if (::lchown(path, uid, gid) != 0)
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "Could not chown %s: %s", path,
               std::strerror(errno));
}

mode_t standardModeFor(const struct stat& st) {
    return S_ISDIR(st.st_mode) || (st.st_mode & 0111) ? 0755 : 0644;
}

// Owner, group and mode by the rule of standardizeOwnershipAtURL; path reaches the item
// without following a link.
void standardizeItem(const char* path, const struct stat& st, uint32_t uid, uint32_t gid) {
    if (st.st_uid != uid || st.st_gid != gid)
        changeOwner(path, uid, gid);
    changeMode(path, standardModeFor(st), S_ISLNK(st.st_mode));
}

} // namespace

bool _CreateSystemUserACEInACL(const QRVFileManager&, acl::acl_t* list, uint32_t permissions,
                               uint32_t flags, Error* error) {
    acl::acl_entry_t entry = nullptr;
    if (acl::acl_create_entry(list, &entry) != 0)
        return aclFailure(error, QRV_SITE, "acl_create_entry() failed: %s", std::strerror(errno));
    std::array<uint8_t, 16> nameUUID{};
    int rc = platform::membership::mbr_identifier_to_uuid(
        platform::membership::ID_TYPE_GROUPNAME, kQRVSystemUsersGroupName,
        std::strlen(kQRVSystemUsersGroupName), nameUUID.data());
    if (rc != 0)
        return aclFailure(error, QRV_SITE, "mbr_identifier_to_uuid() failed: %s",
                          std::strerror(rc));
    if (permissions != 0) {
        acl::acl_permset_t permset = nullptr;
        if (acl::acl_get_permset(entry, &permset) != 0)
            return aclFailure(error, QRV_SITE, "acl_get_permset() failed: %s",
                              std::strerror(errno));
        if (acl::acl_add_perm(permset, permissions) != 0)
            return aclFailure(error, QRV_SITE, "acl_add_perm() failed to set perms %x: %s",
                              permissions, std::strerror(errno));
        if (acl::acl_set_permset(entry, permset) != 0)
            return aclFailure(error, QRV_SITE, "acl_set_permset() failed: %s",
                              std::strerror(errno));
    }
    if (flags != 0) {
        acl::acl_flagset_t flagset = nullptr;
        if (acl::acl_get_flagset_np(entry, &flagset) != 0)
            return aclFailure(error, QRV_SITE, "acl_get_flagset_np() failed: %s",
                              std::strerror(errno));
        if (acl::acl_add_flag_np(flagset, flags) != 0)
            return aclFailure(error, QRV_SITE, "acl_add_flag_np() failed to set flags %x: %s",
                              flags, std::strerror(errno));
        if (acl::acl_set_flagset_np(entry, flagset) != 0)
            return aclFailure(error, QRV_SITE, "acl_set_flagset_np() failed: %s",
                              std::strerror(errno));
    }
    if (acl::acl_set_tag_type(entry, acl::ACL_EXTENDED_ALLOW) != 0)
        return aclFailure(error, QRV_SITE, "acl_set_tag_type() failed: %s", std::strerror(errno));
    if (acl::acl_set_qualifier(entry, nameUUID.data()) != 0)
        return aclFailure(error, QRV_SITE, "acl_set_qualifier() failed: %s", std::strerror(errno));
    return true;
}

acl::acl_t _CopySystemContainerACLWithNumACEs(const QRVFileManager& manager, int numACEs,
                                              bool isDir, bool inheritOnly, Error* error) {
    AclHandle list(acl::acl_init(numACEs));
    if (!list) {
        aclFailure(error, QRV_SITE, "acl_init() failed: %s", std::strerror(errno));
        return nullptr;
    }
    uint32_t permissions =
        isDir ? kQRVSystemContainerDirectoryPermissions : kQRVSystemContainerFilePermissions;
    uint32_t flags = !isDir        ? kQRVSystemContainerFileFlags
                     : inheritOnly ? kQRVSystemContainerTopLevelInheritFlags
                                   : kQRVSystemContainerDirectoryFlags;
    acl::acl_t raw = list.get();
    if (!_CreateSystemUserACEInACL(manager, &raw, permissions, flags, error))
        return nullptr;
    return list.release();
}

acl::acl_t _CopyTopLevelSystemContainerACLWithError(const QRVFileManager& manager, Error* error) {
    AclHandle list(_CopySystemContainerACLWithNumACEs(manager, 2, true, true, error));
    if (!list)
        return nullptr;
    acl::acl_t raw = list.get();
    if (!_CreateSystemUserACEInACL(manager, &raw, kQRVSystemContainerTopLevelOwnPermissions, 0,
                                   error))
        return nullptr;
    return list.release();
}

bool setTopLevelSystemContainerACLAtURL(const QRVFileManager& manager, const FileURL& url,
                                        Error* error) {
    AclHandle list(_CopyTopLevelSystemContainerACLWithError(manager, error));
    if (!list)
        return false;
    if (acl::acl_set_file(url.path().c_str(), acl::ACL_TYPE_EXTENDED, list.get()) != 0)
        return aclFailure(error, QRV_SITE, "Failed to set ACL on %@: %s", url.path(),
                          std::strerror(errno));
    return true;
}

namespace {

struct SystemContainerLists {
    AclHandle topLevel;
    AclHandle directory;
    AclHandle file;
};

bool makeLists(const QRVFileManager& manager, SystemContainerLists* lists, Error* error) {
    lists->topLevel.reset(_CopyTopLevelSystemContainerACLWithError(manager, error));
    if (!lists->topLevel)
        return false;
    lists->directory.reset(_CopySystemContainerACLWithNumACEs(manager, 1, true, false, error));
    if (!lists->directory)
        return false;
    lists->file.reset(_CopySystemContainerACLWithNumACEs(manager, 1, false, false, error));
    return bool(lists->file);
}

// Acts through the entry's access path: the tree may be its owner's to change.
void standardizeEntry(const QRVTraversalEntry& entry, const SystemContainerLists& lists,
                      bool isSystemContainer) {
    if (containsMetadataFileName(entry.path.c_str()))
        return;
    const char* path = entry.accessPath.c_str();
    bool directory = isDirectoryEntry(entry);
    bool ownRoot = isSystemContainer && entry.level == FTS_ROOTLEVEL && directory;
    bool link = isLink(entry);
    if (!link) {
        acl::acl_t list = !directory ? lists.file.get()
                          : ownRoot  ? lists.topLevel.get()
                                     : lists.directory.get();
        if (acl::acl_set_file(path, acl::ACL_TYPE_EXTENDED, list) != 0)
            QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
                   ownRoot ? "Failed to set top level ACL on dir %s: %s"
                           : "Failed to set ACL on dir %s: %s",
                   entry.path.c_str(), std::strerror(errno));
    }
    if (isSystemContainer && entry.level == FTS_ROOTLEVEL)
        return;
    changeMode(path, 0, link);
    changeOwner(path, kQRVNobodyId, kQRVNobodyId);
}

} // namespace

bool standardizeACLsAtURL(const QRVFileManager& manager, const FileURL& url, bool isSystemContainer,
                          Error* error) {
    SystemContainerLists lists;
    if (!makeLists(manager, &lists, error))
        return false;
    return manager._traverseDirectory(url, error, [&](const QRVTraversalEntry& entry, Error*) {
        // A directory comes again after its contents; once is enough.
        if (entry.info != FTS_DP)
            standardizeEntry(entry, lists, isSystemContainer);
        return true;
    });
}

bool standardizeACLsForSystemContainerAtURL(const QRVFileManager& manager, const FileURL& url,
                                            Error* error) {
    return standardizeACLsAtURL(manager, url, true, error);
}

bool standardizeAllSystemContainerACLsAtURL(const QRVFileManager& manager, const FileURL& url,
                                            Error* error) {
    Error listingError;
    auto containers = manager.urlsForItemsInDirectoryAtURL(url, &listingError);
    if (!containers) {
        if (listingError.domain() == platform::kPOSIXErrorDomain && listingError.code() == ENOENT)
            return true;
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "Failed to get items at URL%@ : %@",
               url.path(), listingError);
        platform::setError(error, listingError);
        return false;
    }
    if (containers->empty())
        return true;
    platform::Array paths;
    for (const auto& container : *containers)
        paths.push_back(container.path());
    QRVLog(kQRVLogLevelNotice, __PRETTY_FUNCTION__,
           "Potential containers requiring ACL migration: %@", platform::Value(paths));
    bool result = true;
    for (const auto& container : *containers) {
        Error containerError;
        if (standardizeACLsForSystemContainerAtURL(manager, container, &containerError))
            continue;
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Failed to set system container ACL at %@: %@", container.path(), containerError);
        platform::setError(error, containerError);
        result = false;
    }
    return result;
}

bool standardizeOwnershipAtURL(const QRVFileManager& manager, const FileURL& url, uint32_t uid,
                               uint32_t gid, Error* error) {
    bool walked =
        manager._traverseDirectory(url, error, [&](const QRVTraversalEntry& entry, Error*) {
            if (entry.info != FTS_DP && !containsMetadataFileName(entry.path.c_str()))
                standardizeItem(entry.accessPath.c_str(), entry.st, uid, gid);
            return true;
        });
    const char* root = url.path().c_str();
    struct stat st {};
    if (::lstat(root, &st) != 0) {
        int saved = errno;
        platform::setError(error, QRVCreatePOSIXError(QRV_SITE, saved, "Could not stat %s: %s",
                                                      root, std::strerror(saved)));
        return false;
    }
    if (containsMetadataFileName(root))
        return walked;
    if (st.st_uid != uid)
        changeOwner(root, uid, gid);
    changeMode(root, standardModeFor(st), S_ISLNK(st.st_mode));
    return walked;
}

} // namespace crated
