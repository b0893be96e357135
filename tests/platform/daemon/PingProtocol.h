#pragma once

#include "platform/tube/Protocol.h"

#include <cstdint>
#include <string_view>

namespace daemontest {

// What the test daemon serves: its pid, and whether its socket came from the service manager;
// and a request held in flight across a shutdown.
struct PingProtocol {
    static constexpr std::string_view name = "PingProtocol";
    using Ping = platform::tube::Endpoint<"pingWithReply:", platform::tube::Args<>,
                                          platform::tube::Returns<int64_t, bool>>;
    // Hold keeps its reply and asks the daemon to end once clean; Release answers the held
    // reply (true when there was one), then its own.
    using Hold = platform::tube::Endpoint<"holdWithReply:", platform::tube::Args<>,
                                          platform::tube::Returns<int64_t, bool>>;
    using Release = platform::tube::Endpoint<"releaseWithReply:", platform::tube::Args<>,
                                             platform::tube::Returns<int64_t, bool>>;
    using endpoints = platform::tube::Endpoints<Ping, Hold, Release>;
};

} // namespace daemontest
