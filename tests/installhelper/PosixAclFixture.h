#pragma once

// POSIX access-control lists written as the kernel stores them, for tests to plant a
// named-user entry without the list tools.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <sys/types.h>
#include <sys/xattr.h>

namespace installhelpertest {

inline constexpr const char* kPosixAccessAcl = "system.posix_acl_access";
inline constexpr const char* kPosixDefaultAcl = "system.posix_acl_default";

// Owner rw, the named user rw, group r, mask rw, other r; false where the file system keeps
// no such lists.
inline bool setNamedUserAcl(const std::string& path, uid_t user,
                            const char* attribute = kPosixAccessAcl) {
    struct Entry {
        uint16_t tag, perm;
        uint32_t id;
    };
    const Entry entries[] = {
        {0x01, 6, ~0u}, {0x02, 6, user}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 4, ~0u}};
    std::string bytes(4, '\0');
    const uint32_t version = 2;
    std::memcpy(bytes.data(), &version, 4);
    for (const Entry& e : entries) {
        char raw[8];
        std::memcpy(raw, &e.tag, 2);
        std::memcpy(raw + 2, &e.perm, 2);
        std::memcpy(raw + 4, &e.id, 4);
        bytes.append(raw, 8);
    }
    return ::lsetxattr(path.c_str(), attribute, bytes.data(), bytes.size(), 0) == 0;
}

inline bool hasPosixAcl(const std::string& path, const char* attribute = kPosixAccessAcl) {
    return ::lgetxattr(path.c_str(), attribute, nullptr, 0) >= 0 || errno != ENODATA;
}

} // namespace installhelpertest
