#pragma once

#include "platform/foundation/Value.h"
#include "platform/tube/Endpoint.h"
#include "platform/tube/Protocol.h"

#include <optional>
#include <string_view>

// The few calls of the keybag daemon's service the client library makes, with the daemon's
// protocol name and selectors (the wire matches methods by selector, so a client declares only
// those it calls).
namespace platform::keybagclient {

inline constexpr const char* kKeybagServiceName = "com.velbin.mobile.lockvaultd.tube";

struct KeybagServiceCalls {
    static constexpr std::string_view name = "LVTUBEProtocol";
    // Needs the stash entitlement; answers the stashed bag.
    using StashLoad = tube::Endpoint<"stashLoadwithReply:", tube::Args<>,
                                     tube::Returns<std::optional<Data>, tube::MaybeError>>;
    using ForegroundUserSessionAttributes =
        tube::Endpoint<"foregroundUserSessionAttributesWithReply:", tube::Args<>,
                       tube::Returns<std::optional<Dictionary>, tube::MaybeError>>;
    using endpoints = tube::Endpoints<StashLoad, ForegroundUserSessionAttributes>;
};

} // namespace platform::keybagclient
