#pragma once

#include "photoderivatives/SkyshotServicesOptions.h"
#include "platform/foundation/Value.h"
#include "platform/tube/Endpoint.h"
#include "platform/tube/ProgressEndpoint.h"
#include "platform/tube/Protocol.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The service's protocol, for both ends. URLs travel as absolute file URLs
// ("file:///private/var/mobile/Media/…", device paths). Three video rows hand back a progress
// object the caller follows and may cancel.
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
    // Input URL, maximum pixel count, destination URL; the destination URL and the error.
    using GeneratePosterFrame = tube::Endpoint<
        "remoteGeneratePosterFrameForVideoAtURL:maximumPixelCount:destinationURL:reply:",
        tube::Args<std::string, int64_t, std::string>,
        tube::Returns<std::optional<std::string>, tube::MaybeError>>;
    // Input URL, adjustments property list, destination URL, options.
    using TranscodeVideo = tube::ProgressEndpoint<
        "remoteTranscodeVideoAtURL:withAdjustmentsPropertyList:destinationURL:options:reply:",
        tube::Args<std::string, platform::Dictionary, std::string, platform::Dictionary>,
        tube::Returns<std::optional<std::string>, tube::MaybeError>>;
    // Input URL, destination URL, options.
    using SinglePassTranscodeVideo =
        tube::ProgressEndpoint<"remoteSinglePassTranscodeVideoAtURL:destinationURL:options:reply:",
                               tube::Args<std::string, std::string, platform::Dictionary>,
                               tube::Returns<std::optional<std::string>, tube::MaybeError>>;
    // Input URL, destination URL.
    using GenerateGIF =
        tube::ProgressEndpoint<"remoteGenerateGIFForVideoAtURL:destinationURL:reply:",
                               tube::Args<std::string, std::string>,
                               tube::Returns<std::optional<std::string>, tube::MaybeError>>;
    using endpoints = tube::Endpoints<Status, Terminate, ResizeImage, GeneratePosterFrame,
                                      TranscodeVideo, SinglePassTranscodeVideo, GenerateGIF,
                                      tube::ProgressUpdate, tube::ProgressCancel>;
};

} // namespace stillforge
