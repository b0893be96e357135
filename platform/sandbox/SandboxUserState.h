#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>

// The sandbox's per-user state: for each user, item type and identifier, the path of the
// container the sandbox maps that identifier to. The kernel keeps it, so it is volatile
// state of the simulated kernel (kStateDirectory under the device root, gone at a boot). A
// user's table is a set of property lists "<uid>.s<shard>.plist", each holding the identifiers
// that hash to it: item type (decimal text) -> identifier -> path.
namespace platform::sandbox {

inline constexpr const char* kStateDirectory = "/.sim/volatile/sandbox";

struct SandboxUserStateItem {
    const char* identifier = nullptr; // UTF-8
    const char* path = nullptr;       // null removes the identifier's mapping
};

// 0 on success, else an error number (EINVAL for a missing identifier).
int sandbox_set_user_state_item(uint32_t uid, uint64_t itemType, const SandboxUserStateItem& item);

// The mapped path, or none.
std::optional<std::string> userStateMapping(uint32_t uid, uint64_t itemType,
                                            const std::string& identifier);
// The user's whole table.
Dictionary userStateTable(uint32_t uid);

// Testing: the next `count` calls of sandbox_set_user_state_item in this process fail with
// errnum and change nothing; count 0 ends it.
void failNextUserStateCalls(int errnum, int count = 1);

} // namespace platform::sandbox
