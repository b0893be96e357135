#pragma once

#include "platform/foundation/Value.h"
#include "platform/simkernel/SandboxKernelCalls.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The sandbox's per-user state: for each user, item type and identifier, the path of the
// container the sandbox maps that identifier to. The kernel keeps it (`simkernel`, gone at a
// boot); these calls ask it.
namespace platform::sandbox {

// The fault a test arms (simkernel's armFault) to make sandbox_set_user_state_item fail with
// the armed number, changing nothing.
inline constexpr const char* kUserStateFault = "sandbox.set_user_state_item";

struct SandboxUserStateItem {
    const char* identifier = nullptr; // UTF-8
    const char* path = nullptr;       // null removes the identifier's mapping
};

// 0 on success, else an error number (EINVAL for a missing identifier, EIO when the kernel
// cannot be reached).
int sandbox_set_user_state_item(uint32_t uid, uint64_t itemType, const SandboxUserStateItem& item);

// While one is alive, the calling thread's calls of sandbox_set_user_state_item are kept and
// answer 0 (or an armed failure); commit(), or the end, hands them to the kernel in order in
// one request, so that many calls (a cache read back after a start) cost one. Until then
// readers, this thread's too, see the tables as they were. A batch made while another is
// alive on the thread adds to that one.
class UserStateBatch {
public:
    UserStateBatch();
    ~UserStateBatch();
    UserStateBatch(const UserStateBatch&) = delete;
    UserStateBatch& operator=(const UserStateBatch&) = delete;

    // 0, or the kernel's error number (none of the edits is then kept).
    int commit();

private:
    bool owner_;
    std::vector<simkernel::SandboxEdit> edits_;
    friend int sandbox_set_user_state_item(uint32_t, uint64_t, const SandboxUserStateItem&);
};

// The mapped path, or none.
std::optional<std::string> userStateMapping(uint32_t uid, uint64_t itemType,
                                            const std::string& identifier);
// The user's whole table.
Dictionary userStateTable(uint32_t uid);

} // namespace platform::sandbox
