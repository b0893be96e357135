#pragma once

#include "photoderivatives/SkyshotServicesOptions.h"
#include "platform/foundation/Value.h"
#include "platform/tube/Endpoint.h"
#include "platform/tube/Protocol.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The service's protocol, for both ends. URLs travel as absolute file URLs
// ("file:///private/var/mobile/Media/…", device paths). The video rows join the list once
// the tube layer carries their progress objects.
namespace stillforge {

namespace tube = platform::tube;

struct SkyshotDerivativeGeneratorProtocol {
    static constexpr std::string_view name = "SkyshotDerivativeGeneratorProtocol";
    using Status = tube::Endpoint<"remoteStatusWithReply:", tube::Args<>, tube::Returns<int32_t>>;
    using Terminate =
        tube::Endpoint<"remoteTerminateWithReply:", tube::Args<>, tube::Returns<int32_t>>;
    // Input URL, destination URL, options; the destination URL and the error.
    using ResizeImage = tube::Endpoint<"remoteResizeImageAtURL:destinationURL:options:reply:",
                                       tube::Args<std::string, std::string, platform::Dictionary>,
                                       tube::Returns<std::optional<std::string>, tube::MaybeError>>;
    using endpoints = tube::Endpoints<Status, Terminate, ResizeImage>;
};

} // namespace stillforge
