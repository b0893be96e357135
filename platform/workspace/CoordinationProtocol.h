#pragma once

#include "platform/foundation/Value.h"
#include "platform/tube/Endpoint.h"
#include "platform/tube/Protocol.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Install coordination, served by workspaced on a service of its own: coordinators (one per
// app) that collect a placeholder, on-demand resources, install options and the app's asset,
// and complete once the asset has streamed in and the app is installed. They are kept in the
// registry's store, so they outlive the processes that made them and the daemon itself.
namespace platform::workspace {

namespace tube = platform::tube;

inline constexpr const char* kCoordinationServiceName = "com.velbin.workspaced.coordination";

// Keys of a coordinator's record.
namespace coordinator {
inline constexpr const char* bundleID = "bundleID";
inline constexpr const char* creatorIdentifier = "creatorIdentifier";
inline constexpr const char* placeholderPromise = "placeholderPromise";
inline constexpr const char* initialODRAssetPromises = "initialODRAssetPromises";
inline constexpr const char* installOptions = "installOptions";
inline constexpr const char* appAssetPromise = "appAssetPromise";
inline constexpr const char* isComplete = "isComplete";
inline constexpr const char* error = "error";
} // namespace coordinator

struct CoordinationDaemonProtocol {
    static constexpr std::string_view name = "OWCoordinationDaemonProtocol";
    using Enumerate = tube::Endpoint<"coordinatorsWithReply:", tube::Args<>, tube::Returns<Array>>;
    // The app's coordinator, made when asked for and missing; whether it was just made.
    using Coordinator =
        tube::Endpoint<"coordinatorForAppWithBundleID:withClientID:createIfNotExisting:reply:",
                       tube::Args<std::string, uint64_t, bool>,
                       tube::Returns<std::optional<Dictionary>, bool, tube::MaybeError>>;
    // One of the four parts (the record keys above); a part once set is kept.
    using SetPart = tube::Endpoint<"setPart:value:forBundleID:reply:",
                                   tube::Args<std::string, Value, std::string>,
                                   tube::Returns<std::optional<Dictionary>, tube::MaybeError>>;
    using Cancel = tube::Endpoint<"cancelCoordinatorForBundleID:reason:reply:",
                                  tube::Args<std::string, tube::MaybeError>, tube::Returns<bool>>;
    // From then on this connection hears how the app's coordinator ends.
    using Observe = tube::Endpoint<"observeCoordinatorForBundleID:reply:", tube::Args<std::string>,
                                   tube::Returns<bool>>;
    // The app's asset has streamed into the directory: install it and complete.
    using Fulfill =
        tube::Endpoint<"fulfillAppAssetPromiseForBundleID:atPath:reply:",
                       tube::Args<std::string, std::string>, tube::Returns<bool, tube::MaybeError>>;
    using endpoints = tube::Endpoints<Enumerate, Coordinator, SetPart, Cancel, Observe, Fulfill>;
};

struct CoordinationClientProtocol {
    static constexpr std::string_view name = "OWCoordinationClientProtocol";
    using DidComplete =
        tube::Endpoint<"coordinatorDidCompleteSuccessfully:", tube::Args<Dictionary>, tube::OneWay>;
    using Canceled =
        tube::Endpoint<"coordinator:canceledWithReason:", tube::Args<Dictionary, tube::MaybeError>,
                       tube::OneWay>;
    using endpoints = tube::Endpoints<DidComplete, Canceled>;
};

} // namespace platform::workspace
