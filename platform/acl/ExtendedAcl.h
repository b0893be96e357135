#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Uuid.h"

#include <cstdint>
#include <string>
#include <vector>

// Extended access-control lists: allow and deny entries naming a group or user by UUID, with
// the platform's thirteen permission bits and its inheritance flags. Linux has no such lists,
// so an item's list is stored, entry by entry, in the extended attribute kAclXattrName; the
// system's own code reads and writes it only through these calls. Nothing enforces it.
// The calls follow the C list interface: 0 or a list on success, -1 or null with errno set.
namespace platform::acl {

inline constexpr const char* kAclXattrName = "user.velbin.acl";
inline constexpr int kAclMaxEntries = 128;

struct acl_struct;
struct acl_entry_struct;
struct acl_permset_struct;
struct acl_flagset_struct;
using acl_t = acl_struct*;
using acl_entry_t = acl_entry_struct*;
using acl_permset_t = acl_permset_struct*;
using acl_flagset_t = acl_flagset_struct*;
using acl_perm_t = uint32_t;
using acl_flag_t = uint32_t;

enum acl_tag_t { ACL_UNDEFINED_TAG = 0, ACL_EXTENDED_ALLOW = 1, ACL_EXTENDED_DENY = 2 };
enum acl_type_t { ACL_TYPE_EXTENDED = 0x100 };

inline constexpr acl_perm_t ACL_READ_DATA = 0x2, ACL_LIST_DIRECTORY = 0x2;
inline constexpr acl_perm_t ACL_WRITE_DATA = 0x4, ACL_ADD_FILE = 0x4;
inline constexpr acl_perm_t ACL_EXECUTE = 0x8, ACL_SEARCH = 0x8;
inline constexpr acl_perm_t ACL_DELETE = 0x10;
inline constexpr acl_perm_t ACL_APPEND_DATA = 0x20, ACL_ADD_SUBDIRECTORY = 0x20;
inline constexpr acl_perm_t ACL_DELETE_CHILD = 0x40;
inline constexpr acl_perm_t ACL_READ_ATTRIBUTES = 0x80;
inline constexpr acl_perm_t ACL_WRITE_ATTRIBUTES = 0x100;
inline constexpr acl_perm_t ACL_READ_EXTATTRIBUTES = 0x200;
inline constexpr acl_perm_t ACL_WRITE_EXTATTRIBUTES = 0x400;
inline constexpr acl_perm_t ACL_READ_SECURITY = 0x800;
inline constexpr acl_perm_t ACL_WRITE_SECURITY = 0x1000;
inline constexpr acl_perm_t ACL_CHANGE_OWNER = 0x2000;
inline constexpr acl_perm_t kAclAllPermissions = 0x3FFE;

inline constexpr acl_flag_t ACL_ENTRY_INHERITED = 0x10;
inline constexpr acl_flag_t ACL_ENTRY_FILE_INHERIT = 0x20;
inline constexpr acl_flag_t ACL_ENTRY_DIRECTORY_INHERIT = 0x40;
inline constexpr acl_flag_t ACL_ENTRY_LIMIT_INHERIT = 0x80;
inline constexpr acl_flag_t ACL_ENTRY_ONLY_INHERIT = 0x100;
inline constexpr acl_flag_t kAclAllEntryFlags = 0x1F0;

// A list with room for count entries (it grows up to kAclMaxEntries).
acl_t acl_init(int count);
int acl_free(void* object);
int acl_create_entry(acl_t* acl, acl_entry_t* entry);

// A permission or flag set is the entry's own: changes show once set back on the entry.
int acl_get_permset(acl_entry_t entry, acl_permset_t* permset);
int acl_add_perm(acl_permset_t permset, acl_perm_t perm);
int acl_set_permset(acl_entry_t entry, acl_permset_t permset);
int acl_get_flagset_np(acl_entry_t entry, acl_flagset_t* flagset);
int acl_add_flag_np(acl_flagset_t flagset, acl_flag_t flag);
int acl_set_flagset_np(acl_entry_t entry, acl_flagset_t flagset);

int acl_set_tag_type(acl_entry_t entry, acl_tag_t tag);
// The qualifier is a 16-byte UUID.
int acl_set_qualifier(acl_entry_t entry, const void* qualifier);

// Stores the list as the item's extended list without following a symbolic link at path
// (so a link planted in a tree never carries the list elsewhere). Every entry needs a tag
// and a qualifier (EINVAL otherwise). An empty list removes the item's list.
int acl_set_file(const char* path, acl_type_t type, acl_t acl);
// The same on an open descriptor (a directory's, or a file opened without following a link).
int acl_set_fd_np(int fd, acl_t acl, acl_type_t type);

// One entry as stored, for readers outside the C interface (tests, copies).
struct AclEntry {
    acl_tag_t tag = ACL_UNDEFINED_TAG;
    Uuid qualifier;
    acl_perm_t permissions = 0;
    acl_flag_t flags = 0;
    bool operator==(const AclEntry&) const = default;
};

std::vector<AclEntry> entriesOf(acl_t acl);
// The item's extended list (no link following); empty when it has none. A stored list that
// does not parse is an EINVAL error.
Result<std::vector<AclEntry>> readExtendedAcl(const std::string& path);

// The stored form: a header line, then one line per entry.
std::string encodeAcl(const std::vector<AclEntry>& entries);
Result<std::vector<AclEntry>> decodeAcl(const std::string& text);

} // namespace platform::acl
