#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The sandbox's user state is the kernel's: these are the calls the sandbox library makes to
// `simkernel` for it. Only privileged callers change or read it.
namespace platform::simkernel {

struct SandboxEdit {
    uint32_t uid = 0;
    uint64_t itemType = 0;
    std::string identifier;
    std::optional<std::string> path; // none removes the mapping
};
// The edits in order, in one request: 0, or an errno value (EIO when the kernel cannot be
// reached, EPERM for an unprivileged caller).
int sandboxApplyEdits(const std::vector<SandboxEdit>& edits);
// The mapped path, or none (also when the kernel cannot be reached).
std::optional<std::string> sandboxMapping(uint32_t uid, uint64_t itemType,
                                          const std::string& identifier);
// The user's table: item type (decimal text) -> identifier -> path.
Dictionary sandboxTable(uint32_t uid);

struct SandboxHomeItem {
    uint32_t uid = 0;
    uint64_t item = 0;
    Value value; // null for the items without one
};
// One send of home items: 0, or an errno value.
int sandboxSendHomeItems(const std::vector<SandboxHomeItem>& items);
// What the kernel holds for the uid; empty when nothing was sent.
Dictionary sandboxHome(uint32_t uid);

} // namespace platform::simkernel
