#include "platform/acl/ExtendedAcl.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <sys/xattr.h>

namespace platform::acl {

struct acl_permset_struct {
    acl_perm_t bits = 0;
};

struct acl_flagset_struct {
    acl_flag_t bits = 0;
};

struct acl_entry_struct {
    acl_tag_t tag = ACL_UNDEFINED_TAG;
    Uuid qualifier;
    bool hasQualifier = false;
    acl_permset_struct permset;
    acl_flagset_struct flagset;
};

struct acl_struct {
    // Entries stay where they are as the list grows, so handed-out entries stay valid.
    std::vector<std::unique_ptr<acl_entry_struct>> entries;
};

static constexpr const char* kHeader = "velbin.acl 1";
static constexpr size_t kMaxStoredBytes = 64 * 1024;

static int fail(int errnum) {
    errno = errnum;
    return -1;
}

acl_t acl_init(int count) {
    if (count < 0 || count > kAclMaxEntries) {
        errno = EINVAL;
        return nullptr;
    }
    auto* acl = new acl_struct;
    acl->entries.reserve(size_t(count));
    return acl;
}

int acl_free(void* object) {
    if (!object)
        return fail(EINVAL);
    delete static_cast<acl_t>(object);
    return 0;
}

int acl_create_entry(acl_t* acl, acl_entry_t* entry) {
    if (!acl || !*acl || !entry)
        return fail(EINVAL);
    if ((*acl)->entries.size() >= size_t(kAclMaxEntries))
        return fail(ENOMEM);
    (*acl)->entries.push_back(std::make_unique<acl_entry_struct>());
    *entry = (*acl)->entries.back().get();
    return 0;
}

int acl_get_permset(acl_entry_t entry, acl_permset_t* permset) {
    if (!entry || !permset)
        return fail(EINVAL);
    *permset = &entry->permset;
    return 0;
}

int acl_add_perm(acl_permset_t permset, acl_perm_t perm) {
    if (!permset || (perm & ~kAclAllPermissions) != 0)
        return fail(EINVAL);
    permset->bits |= perm;
    return 0;
}

int acl_set_permset(acl_entry_t entry, acl_permset_t permset) {
    if (!entry || !permset)
        return fail(EINVAL);
    entry->permset.bits = permset->bits;
    return 0;
}

int acl_get_flagset_np(acl_entry_t entry, acl_flagset_t* flagset) {
    if (!entry || !flagset)
        return fail(EINVAL);
    *flagset = &entry->flagset;
    return 0;
}

int acl_add_flag_np(acl_flagset_t flagset, acl_flag_t flag) {
    if (!flagset || (flag & ~kAclAllEntryFlags) != 0)
        return fail(EINVAL);
    flagset->bits |= flag;
    return 0;
}

int acl_set_flagset_np(acl_entry_t entry, acl_flagset_t flagset) {
    if (!entry || !flagset)
        return fail(EINVAL);
    entry->flagset.bits = flagset->bits;
    return 0;
}

int acl_set_tag_type(acl_entry_t entry, acl_tag_t tag) {
    if (!entry || (tag != ACL_EXTENDED_ALLOW && tag != ACL_EXTENDED_DENY))
        return fail(EINVAL);
    entry->tag = tag;
    return 0;
}

int acl_set_qualifier(acl_entry_t entry, const void* qualifier) {
    if (!entry || !qualifier)
        return fail(EINVAL);
    Uuid::Bytes bytes;
    std::memcpy(bytes.data(), qualifier, bytes.size());
    entry->qualifier = Uuid(bytes);
    entry->hasQualifier = true;
    return 0;
}

std::vector<AclEntry> entriesOf(acl_t acl) {
    std::vector<AclEntry> out;
    if (!acl)
        return out;
    for (const auto& e : acl->entries)
        out.push_back({e->tag, e->qualifier, e->permset.bits, e->flagset.bits});
    return out;
}

static bool complete(const acl_t acl) {
    for (const auto& e : acl->entries) {
        if (e->tag == ACL_UNDEFINED_TAG || !e->hasQualifier)
            return false;
    }
    return true;
}

int acl_set_file(const char* path, acl_type_t type, acl_t acl) {
    if (!path || !acl || type != ACL_TYPE_EXTENDED || !complete(acl))
        return fail(EINVAL);
    if (acl->entries.empty()) {
        if (::lremovexattr(path, kAclXattrName) != 0 && errno != ENODATA)
            return -1;
        return 0;
    }
    std::string stored = encodeAcl(entriesOf(acl));
    return ::lsetxattr(path, kAclXattrName, stored.data(), stored.size(), 0);
}

int acl_set_fd_np(int fd, acl_t acl, acl_type_t type) {
    if (fd < 0 || !acl || type != ACL_TYPE_EXTENDED || !complete(acl))
        return fail(fd < 0 ? EBADF : EINVAL);
    if (acl->entries.empty()) {
        if (::fremovexattr(fd, kAclXattrName) != 0 && errno != ENODATA)
            return -1;
        return 0;
    }
    std::string stored = encodeAcl(entriesOf(acl));
    return ::fsetxattr(fd, kAclXattrName, stored.data(), stored.size(), 0);
}

static const char* tagName(acl_tag_t tag) {
    return tag == ACL_EXTENDED_DENY ? "deny" : "allow";
}

static std::string hex(uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%x", value);
    return buffer;
}

std::string encodeAcl(const std::vector<AclEntry>& entries) {
    std::string out = std::string(kHeader) + "\n";
    for (const auto& e : entries)
        out += std::string(tagName(e.tag)) + " " + e.qualifier.string() + " " + hex(e.permissions) +
               " " + hex(e.flags) + "\n";
    return out;
}

static std::optional<uint32_t> parseHex(const std::string& text, uint32_t allowed) {
    if (text.size() < 3 || text.compare(0, 2, "0x") != 0)
        return std::nullopt;
    uint32_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data() + 2, end, value, 16);
    if (ec != std::errc() || ptr != end || (value & ~allowed) != 0)
        return std::nullopt;
    return value;
}

static std::optional<AclEntry> decodeEntry(const std::string& line) {
    std::istringstream in(line);
    std::string tag, uuid, perms, flags, extra;
    if (!(in >> tag >> uuid >> perms >> flags) || (in >> extra))
        return std::nullopt;
    if (tag != "allow" && tag != "deny")
        return std::nullopt;
    auto qualifier = Uuid::parse(uuid);
    auto permissions = parseHex(perms, kAclAllPermissions);
    auto entryFlags = parseHex(flags, kAclAllEntryFlags);
    if (!qualifier || !permissions || !entryFlags)
        return std::nullopt;
    return AclEntry{tag == "allow" ? ACL_EXTENDED_ALLOW : ACL_EXTENDED_DENY, *qualifier,
                    *permissions, *entryFlags};
}

Result<std::vector<AclEntry>> decodeAcl(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kHeader)
        return Error::posix(EINVAL, "not a stored access-control list");
    std::vector<AclEntry> entries;
    while (std::getline(in, line)) {
        auto entry = decodeEntry(line);
        if (!entry || entries.size() >= size_t(kAclMaxEntries))
            return Error::posix(EINVAL, "bad access-control entry: " + line);
        entries.push_back(*entry);
    }
    return entries;
}

Result<std::vector<AclEntry>> readExtendedAcl(const std::string& path) {
    std::string buffer(kMaxStoredBytes, '\0');
    ssize_t n = ::lgetxattr(path.c_str(), kAclXattrName, buffer.data(), buffer.size());
    if (n < 0 && errno == ENODATA)
        return std::vector<AclEntry>{};
    if (n < 0)
        return Error::posix(errno, "cannot read the access-control list of " + path);
    buffer.resize(size_t(n));
    return decodeAcl(buffer);
}

} // namespace platform::acl
