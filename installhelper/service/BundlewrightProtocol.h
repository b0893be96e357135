#pragma once

#include "platform/foundation/Value.h"
#include "platform/tube/Endpoint.h"
#include "platform/tube/Protocol.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What the install daemon asks of the helper service, in the protocol's order. URLs travel
// as file-system paths.
namespace installhelper {

namespace tube = platform::tube;

inline constexpr const char* kBundlewrightServiceName = "com.velbin.Bundlewright";
inline constexpr const char* kBundlewrightAllowedEntitlement =
    "com.velbin.private.Bundlewright.allowed";

struct BundlewrightProtocol {
    static constexpr std::string_view name = "BundlewrightProtocol";
    using MigrateMobileContent = tube::Endpoint<"migrateMobileContentWithCompletion:",
                                                tube::Args<>, tube::Returns<tube::MaybeError>>;
    using MigrateSystemAppData = tube::Endpoint<"migrateSystemAppDataWithCompletion:", tube::Args<>,
                                                tube::Returns<tube::MaybeError>>;
    using WipeStagingRoot = tube::Endpoint<"wipeStagingRootWithCompletion:", tube::Args<>,
                                           tube::Returns<tube::MaybeError>>;
    // The staged item's path, or none with the error.
    using StageItem = tube::Endpoint<"stageItemAtURL:completion:",
                                     tube::Args<std::optional<std::string>>,
                                     tube::Returns<std::optional<std::string>, tube::MaybeError>>;
    // Identifier, container type, source directory.
    using CreateSafeHarbor =
        tube::Endpoint<"createSafeHarborWithIdentifier:containerType:andMigrateDataFrom:completion:",
                       tube::Args<std::string, int32_t, std::string>, tube::Returns<tube::MaybeError>>;
    // Bundle identifier, destination, only a first-generation watch app, placeholder only; the
    // result dictionary, or none with the error.
    using CreateAppSnapshot = tube::Endpoint<
        "createAppSnapshotWithBundleID:snapshotToURL:onlyV1AppIfPresent:placeholderOnly:completion:",
        tube::Args<std::string, std::string, bool, bool>,
        tube::Returns<std::optional<platform::Dictionary>, tube::MaybeError>>;
    using endpoints = tube::Endpoints<MigrateMobileContent, MigrateSystemAppData, WipeStagingRoot,
                                      StageItem, CreateSafeHarbor, CreateAppSnapshot>;
};

} // namespace installhelper
