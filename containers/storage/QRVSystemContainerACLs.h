#pragma once

#include "containers/storage/QRVFileManager.h"
#include "platform/acl/ExtendedAcl.h"
#include "platform/foundation/Error.h"

#include <cstdint>

// The access-control and ownership operations of QRVFileManager. Access to system containers
// (classes 12 and 13) comes from inheritable allow entries for the group "systemusers", not
// from owners and modes: every item inside has mode 000 and owner nobody.
// TODO: these are instance operations of QRVFileManager; they live beside it as free
// functions taking the manager until its owner folds them in.
namespace crated {

inline constexpr const char* kQRVSystemUsersGroupName = "systemusers";
// The platform's nobody, for owner and group.
inline constexpr uint32_t kQRVNobodyId = 0xFFFFFFFE;

inline constexpr uint32_t kQRVSystemContainerTopLevelInheritPermissions = 0x3FFE;
inline constexpr uint32_t kQRVSystemContainerTopLevelInheritFlags = 0x160;
inline constexpr uint32_t kQRVSystemContainerTopLevelOwnPermissions = 0x624;
inline constexpr uint32_t kQRVSystemContainerDirectoryPermissions = 0x3FFE;
inline constexpr uint32_t kQRVSystemContainerDirectoryFlags = 0x60;
inline constexpr uint32_t kQRVSystemContainerFilePermissions = 0x3FBE;
inline constexpr uint32_t kQRVSystemContainerFileFlags = 0x10;

// Frees a list made here.
struct QRVAclDeleter {
    void operator()(platform::acl::acl_t acl) const { platform::acl::acl_free(acl); }
};

// Appends one allow entry for "systemusers". Fails with 63.
bool _CreateSystemUserACEInACL(const QRVFileManager& manager, platform::acl::acl_t* acl,
                               uint32_t permissions, uint32_t flags, platform::Error* error);
// A one-entry list for a directory (inherit-only or not) or a file; the caller frees it.
platform::acl::acl_t _CopySystemContainerACLWithNumACEs(const QRVFileManager& manager, int numACEs,
                                                        bool isDir, bool inheritOnly,
                                                        platform::Error* error);
// The two entries of a system container's own directory; the caller frees it.
platform::acl::acl_t _CopyTopLevelSystemContainerACLWithError(const QRVFileManager& manager,
                                                              platform::Error* error);

bool setTopLevelSystemContainerACLAtURL(const QRVFileManager& manager, const FileURL& url,
                                        platform::Error* error);
// Brings every item of the tree into the system-container form; the metadata file and, for a
// system container, its own directory's owner and mode are left alone. Per-item failures are
// logged and skipped.
bool standardizeACLsAtURL(const QRVFileManager& manager, const FileURL& url, bool isSystemContainer,
                          platform::Error* error);
bool standardizeACLsForSystemContainerAtURL(const QRVFileManager& manager, const FileURL& url,
                                            platform::Error* error);
// Every container under a class root; a missing root is success.
bool standardizeAllSystemContainerACLsAtURL(const QRVFileManager& manager, const FileURL& url,
                                            platform::Error* error);
// Owner and group of every item, with modes 0755 (directories and executables) or 0644.
bool standardizeOwnershipAtURL(const QRVFileManager& manager, const FileURL& url, uint32_t uid,
                               uint32_t gid, platform::Error* error);

} // namespace crated
