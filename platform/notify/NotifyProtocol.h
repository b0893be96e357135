#pragma once

#include "platform/foundation/DevicePath.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::notify::protocol {

// Keys of the dictionaries that travel between a client and the hub.
inline constexpr const char* kOpKey = "op";
inline constexpr const char* kSeqKey = "seq"; // 0 or absent: the sender wants no reply
inline constexpr const char* kNameKey = "name";
inline constexpr const char* kStateKey = "state";
inline constexpr const char* kUserInfoKey = "userInfo";
inline constexpr const char* kStatusKey = "status";
inline constexpr const char* kNamesKey = "names";

enum class Op { Register, Cancel, Post, GetState, SetState, Names, Ping, Reply, Posted };

struct OpName {
    Op op;
    const char* name;
};

inline constexpr OpName kOpNames[] = {
    {Op::Register, "register"}, {Op::Cancel, "cancel"}, {Op::Post, "post"},
    {Op::GetState, "get"},      {Op::SetState, "set"},  {Op::Names, "names"},
    {Op::Ping, "ping"},         {Op::Reply, "reply"},   {Op::Posted, "posted"},
};

constexpr const char* opName(Op op) {
    for (const auto& row : kOpNames)
        if (row.op == op)
            return row.name;
    return "";
}

constexpr std::optional<Op> opFromName(std::string_view name) {
    for (const auto& row : kOpNames)
        if (name == row.name)
            return row.op;
    return std::nullopt;
}

// Bounds on what the hub keeps for its clients.
inline constexpr size_t kMaxNameBytes = 1024;
inline constexpr size_t kMaxNamesPerClient = 4096;
inline constexpr size_t kMaxStateNames = 65536;
inline constexpr size_t kMaxClientBacklogBytes = 8u << 20;

// The hub's socket, as a device path.
inline constexpr const char* kHubSocketDevicePath = "/private/var/run/crierd.sock";

inline std::string hubSocketPath() {
    return DevicePath(kHubSocketDevicePath);
}

} // namespace platform::notify::protocol
