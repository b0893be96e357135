#pragma once

#include "platform/tube/Endpoint.h"
#include "platform/tube/Protocol.h"

#include <optional>
#include <string>
#include <string_view>

// What the install daemon asks of the helper service, in the protocol's order. URLs travel
// as file-system paths. The three requests that run as the mobile user are not here yet.
namespace installhelper {

namespace tube = platform::tube;

inline constexpr const char* kBundlewrightServiceName = "com.velbin.Bundlewright";
inline constexpr const char* kBundlewrightAllowedEntitlement =
    "com.velbin.private.Bundlewright.allowed";

struct BundlewrightProtocol {
    static constexpr std::string_view name = "BundlewrightProtocol";
    using MigrateMobileContent = tube::Endpoint<"migrateMobileContentWithCompletion:",
                                                tube::Args<>, tube::Returns<tube::MaybeError>>;
    using WipeStagingRoot = tube::Endpoint<"wipeStagingRootWithCompletion:", tube::Args<>,
                                           tube::Returns<tube::MaybeError>>;
    // The staged item's path, or none with the error.
    using StageItem = tube::Endpoint<"stageItemAtURL:completion:",
                                     tube::Args<std::optional<std::string>>,
                                     tube::Returns<std::optional<std::string>, tube::MaybeError>>;
    using endpoints = tube::Endpoints<MigrateMobileContent, WipeStagingRoot, StageItem>;
};

} // namespace installhelper
