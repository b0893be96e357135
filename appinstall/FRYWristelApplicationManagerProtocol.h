#pragma once

#include "platform/foundation/Value.h"
#include "platform/tube/Endpoint.h"
#include "platform/tube/Protocol.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What processes on the watch may ask of wareferryd, in the protocol's order. Each request is
// allowed by its own name in the caller's "allowedSPI" entitlement.
namespace appinstall {

namespace tube = platform::tube;

inline constexpr const char* kFRYApplicationManagerServiceName = "com.velbin.wareferryd.application-manager";
inline constexpr const char* kFRYAllowedSPIEntitlement = "com.velbin.wareferryd.allowedSPI";

struct FRYWristelApplicationManagerProtocol {
    static constexpr std::string_view name = "FRYWristelApplicationManagerProtocol";
    using RemoveApplicationUserData =
        tube::Endpoint<"removeApplicationUserData:", tube::Args<>, tube::Returns<tube::MaybeError>>;
    // Completes once the request is queued for the phone.
    using InstallWatchApp = tube::Endpoint<"installWatchAppWithBundleID:completion:", tube::Args<std::string>,
                                           tube::Returns<tube::MaybeError>>;
    // The phone's list as it sent it.
    using CompatibleWatchApplications =
        tube::Endpoint<"compatibleWatchApplicationsOnCompanionWithCompletion:", tube::Args<>,
                       tube::Returns<std::optional<platform::Value>, tube::MaybeError>>;
    // Bundle identifier and icon variant.
    using IconForApplication =
        tube::Endpoint<"iconForApplicationWithBundleID:variant:completion:", tube::Args<std::string, uint32_t>,
                       tube::Returns<std::optional<platform::Data>, tube::MaybeError>>;
    using endpoints =
        tube::Endpoints<RemoveApplicationUserData, InstallWatchApp, CompatibleWatchApplications, IconForApplication>;
};

} // namespace appinstall
