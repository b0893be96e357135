#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// 0 on success, else an error number (EINVAL for a missing identifier). A call that changes
// nothing writes nothing.
int sandbox_set_user_state_item(uint32_t uid, uint64_t itemType, const SandboxUserStateItem& item);

// While one is alive, the calling thread's calls of sandbox_set_user_state_item are kept and
// answer 0 (or an injected failure); commit(), or the end, applies them in order, writing
// each file they change once, so that many calls (a cache read back after a start) cost a
// few writes. Until then readers, this thread's too, see the tables as they were. A batch
// made while another is alive on the thread adds to that one.
class UserStateBatch {
public:
    UserStateBatch();
    ~UserStateBatch();
    UserStateBatch(const UserStateBatch&) = delete;
    UserStateBatch& operator=(const UserStateBatch&) = delete;

    // 0, or the error number of the first shard that failed (the others are still written).
    int commit();

    struct Edit {
        uint64_t itemType;
        std::string identifier;
        std::optional<std::string> path;
    };

private:
    bool owner_;
    std::map<std::pair<uint32_t, uint32_t>, std::vector<Edit>> shards_; // (uid, shard) -> edits
    friend int sandbox_set_user_state_item(uint32_t, uint64_t, const SandboxUserStateItem&);
};

// The mapped path, or none.
std::optional<std::string> userStateMapping(uint32_t uid, uint64_t itemType,
                                            const std::string& identifier);
// The user's whole table.
Dictionary userStateTable(uint32_t uid);

// Testing: the next `count` calls of sandbox_set_user_state_item in this process fail with
// errnum and change nothing; count 0 ends it.
void failNextUserStateCalls(int errnum, int count = 1);

} // namespace platform::sandbox
