#pragma once

#include <cstdint>
#include <string>

// A user's home directory and its default subdirectories. Paths are device paths.
namespace lockvaultd {

inline constexpr const char* kLVUsersRoot = "/var/Users";

// True only when the home was made now; an existing home on a native device only gets the
// subdirectories it is missing.
bool CreateFileLayout(const std::string& homePath, uint32_t uid, uint32_t gid, bool usersRoot);
void CreateUserSessionDefaultPaths(const std::string& homePath, uint32_t uid, uint32_t gid,
                                   bool usersRoot, bool tmpOnly);
// 0, or 22 when the path is missing.
int chownTreeToUser(const std::string& path, uint32_t uid);

} // namespace lockvaultd
