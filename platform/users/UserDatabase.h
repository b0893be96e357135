#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// The device's user and group database: the device root's /private/etc/passwd and
// /private/etc/group, never the host's. Re-read on every call, so a test may edit the files.
namespace platform::users {

struct Passwd {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string gecos;
    std::string home; // a device path
    std::string shell;
};

struct Group {
    std::string name;
    gid_t gid = 0;
    std::vector<std::string> members;
};

std::optional<Passwd> getpwnam(const std::string& name);
std::optional<Passwd> getpwuid(uid_t uid);
std::optional<Group> getgrnam(const std::string& name);
std::optional<Group> getgrgid(gid_t gid);

// The device paths of the two files.
inline constexpr const char* kPasswdPath = "/private/etc/passwd";
inline constexpr const char* kGroupPath = "/private/etc/group";

} // namespace platform::users
