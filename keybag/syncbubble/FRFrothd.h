#pragma once

#include "platform/tube/Endpoint.h"
#include "platform/tube/Protocol.h"

#include <memory>
#include <string_view>

// What the sync-bubble daemon serves: the remote interface of its user-switch connections,
// declared once for the daemon and the bubble daemon.
namespace lockvaultd {

struct FRFrothdProtocol {
    static constexpr std::string_view name = "FRFrothd";
    // Asks the bubble's holder to end it; no arguments, no reply.
    using BubbleShouldPop =
        platform::tube::Endpoint<"bubbleShouldPop", platform::tube::Args<>, platform::tube::OneWay>;
    using endpoints = platform::tube::Endpoints<BubbleShouldPop>;
};

inline std::shared_ptr<const platform::tube::Interface> FRFrothdInterface() {
    return platform::tube::interfaceOf<FRFrothdProtocol>();
}

} // namespace lockvaultd
