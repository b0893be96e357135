#pragma once

#include "platform/tube/Protocol.h"

#include <cstdint>
#include <string_view>

namespace daemontest {

// What the test daemon serves: its pid, and whether its socket came from the service manager.
struct PingProtocol {
    static constexpr std::string_view name = "PingProtocol";
    using Ping = platform::tube::Endpoint<"pingWithReply:", platform::tube::Args<>,
                                          platform::tube::Returns<int64_t, bool>>;
    using endpoints = platform::tube::Endpoints<Ping>;
};

} // namespace daemontest
