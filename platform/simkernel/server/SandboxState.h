#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform::simkernel {

// The sandbox's per-user state as the kernel keeps it: each user's container mappings (item
// type, decimal text -> identifier -> path) and the home record the session code sends
// (the item numbers of its last send, "BootedInto", "HomeDir", "TmpDir"). Volatile: kept in
// one file under <root>/.sim/volatile/, written only when a request changes it, gone at a
// boot. Not thread-safe: the server serialises.
class SandboxState {
public:
    struct Edit {
        uint32_t uid = 0;
        uint64_t itemType = 0;
        std::string identifier;
        std::optional<std::string> path; // none removes the mapping
    };
    struct HomeItem {
        uint32_t uid = 0;
        uint64_t item = 0;
        Value value;
    };

    explicit SandboxState(std::string file) : file_(std::move(file)) {}

    // What the file holds; nothing when there is none (a boot).
    void load();

    // Each edit in order: 0, or an errno value when the change could not be kept.
    int apply(const std::vector<Edit>& edits);
    std::optional<std::string> mapping(uint32_t uid, uint64_t itemType,
                                       const std::string& identifier) const;
    Dictionary table(uint32_t uid) const;

    // One send of home items, applied per uid in order: 0, or an errno value.
    int send(const std::vector<HomeItem>& items);
    Dictionary home(uint32_t uid) const;

private:
    int save() const;

    std::string file_;
    std::map<uint32_t, Dictionary> tables_;
    std::map<uint32_t, Dictionary> homes_;
};

} // namespace platform::simkernel
