#pragma once

#include "platform/foundation/Uuid.h"
#include "platform/foundation/Value.h"
#include "platform/tube/Endpoint.h"
#include "platform/tube/Protocol.h"
#include "platform/workspace/RNKeys.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What clients of the application registry and workspaced say to each other: the daemon's
// protocol and the one each client exports for what the daemon tells it (install progress,
// observer callbacks). Records travel as dictionaries with the proxy property names as keys.
namespace platform::workspace {

namespace tube = platform::tube;

inline constexpr const char* kWorkspaceServiceName = "com.velbin.workspaced";
inline constexpr const char* kWorkspaceServiceLabel = "com.velbin.workspaced";
// Install, uninstall, placeholder progress and the test hooks change the registry: only
// callers holding this may ask.
inline constexpr const char* kWorkspaceInstallEntitlement = "com.velbin.private.workspace.install";

inline constexpr const char* kWorkspaceStoreDirectory = "/private/var/stowd/Library/AppRegistry";
inline constexpr const char* kWorkspaceStoreName = "Registry.plist";

// Notifications posted for every change of the registered apps.
inline constexpr const char* kRunbookApplicationRegistered =
    "com.velbin.Runbook.applicationRegistered";
inline constexpr const char* kRunbookApplicationUnregistered =
    "com.velbin.Runbook.applicationUnregistered";
inline constexpr const char* kApplicationUninstalledEvent = "Application Uninstalled";

struct WorkspaceDaemonProtocol {
    static constexpr std::string_view name = "RNWorkspaceDaemonProtocol";
    // The item's path, the options and the caller's name for the request, which its progress
    // callbacks carry. True, or false with the error.
    using Install = tube::Endpoint<"installApplication:withOptions:request:reply:",
                                   tube::Args<std::optional<std::string>, Value, std::string>,
                                   tube::Returns<bool, tube::MaybeError>>;
    using Uninstall = tube::Endpoint<"uninstallApplication:withOptions:request:reply:",
                                     tube::Args<std::optional<std::string>, Value, std::string>,
                                     tube::Returns<bool, tube::MaybeError>>;
    // The record of the identifier; `placeholder` asks for its placeholder only.
    using Record =
        tube::Endpoint<"recordForIdentifier:placeholder:reply:", tube::Args<std::string, bool>,
                       tube::Returns<std::optional<Dictionary>>>;
    // The same, unless the registry still stands at `since`, a stamp an earlier answer gave:
    // then only "unchanged". Also the stamp the registry stands at now.
    using RecordUnlessUnchanged =
        tube::Endpoint<"recordForIdentifier:placeholder:unlessUnchangedSince:reply:",
                       tube::Args<std::string, bool, std::string>,
                       tube::Returns<bool, std::optional<Dictionary>, std::string>>;
    using RecordForCompanion =
        tube::Endpoint<"recordForCompanionIdentifier:reply:", tube::Args<std::string>,
                       tube::Returns<std::optional<Dictionary>>>;
    // The app record that holds the plug-in, and the plug-in's own record.
    using PlugInRecord =
        tube::Endpoint<"recordForPlugInIdentifier:reply:", tube::Args<std::string>,
                       tube::Returns<std::optional<Dictionary>, std::optional<Dictionary>>>;
    // The same for the plug-in whose bundle folder holds the path (a running executable's),
    // the innermost one when bundles nest.
    using PlugInRecordHolding =
        tube::Endpoint<"recordForPlugInHoldingPath:reply:", tube::Args<std::string>,
                       tube::Returns<std::optional<Dictionary>, std::optional<Dictionary>>>;
    using Records =
        tube::Endpoint<"recordsOfType:reply:", tube::Args<int64_t>, tube::Returns<Array>>;
    using Knowledge =
        tube::Endpoint<"knowledgeWithReply:", tube::Args<>, tube::Returns<Uuid, uint64_t>>;
    // From then on this connection hears the observer callbacks.
    using Observe = tube::Endpoint<"observeWithReply:", tube::Args<>, tube::Returns<>>;
    using StopObserving = tube::Endpoint<"stopObservingWithReply:", tube::Args<>, tube::Returns<>>;
    // A placeholder's progress of a phase: {"installState", "totalUnitCount",
    // "completedUnitCount", "phase"}; none without a placeholder.
    using Progress =
        tube::Endpoint<"installProgressForApplication:withPhase:reply:",
                       tube::Args<std::string, int64_t>, tube::Returns<std::optional<Dictionary>>>;
    using SetProgress = tube::Endpoint<"setInstallProgress:forApplication:reply:",
                                       tube::Args<Dictionary, std::string>, tube::Returns<bool>>;
    using PhaseFinished = tube::Endpoint<"installPhaseFinishedForApplication:phase:reply:",
                                         tube::Args<std::string, int64_t>, tube::Returns<bool>>;
    // Recorded, not opened: there is nothing here to open a URL with.
    using OpenURL = tube::Endpoint<"openURL:withOptions:reply:", tube::Args<std::string, Value>,
                                   tube::Returns<bool, tube::MaybeError>>;
    // The installation framework's capability check of the capabilities a bundle requires
    // (an array of names or a dictionary of required answers), with options such as
    // {"BQBundleIdentifier": id}: the answer, or none with the check's error.
    using CheckCapabilities =
        tube::Endpoint<"checkCapabilities:withOptions:reply:", tube::Args<Value, Value>,
                       tube::Returns<std::optional<Dictionary>, tube::MaybeError>>;
    // Test hook: the store rebuilt under a new knowledge UUID.
    using Rebuild = tube::Endpoint<"rebuildStoreWithReply:", tube::Args<>, tube::Returns<Uuid>>;
    using endpoints =
        tube::Endpoints<Install, Uninstall, Record, RecordUnlessUnchanged, RecordForCompanion,
                        PlugInRecord, PlugInRecordHolding, Records, Knowledge, Observe, StopObserving, Progress, SetProgress, PhaseFinished,
                        OpenURL, CheckCapabilities, Rebuild>;
};

struct WorkspaceClientProtocol {
    static constexpr std::string_view name = "RNWorkspaceClientProtocol";
    using InstallProgress =
        tube::Endpoint<"installProgress:forRequest:", tube::Args<Dictionary, std::string>,
                       tube::OneWay>;
    using DidInstall = tube::Endpoint<"applicationsDidInstall:", tube::Args<Array>, tube::OneWay>;
    using DidUninstall =
        tube::Endpoint<"applicationsDidUninstall:", tube::Args<Array>, tube::OneWay>;
    using StateDidChange =
        tube::Endpoint<"applicationStateDidChange:", tube::Args<Array>, tube::OneWay>;
    using endpoints = tube::Endpoints<InstallProgress, DidInstall, DidUninstall, StateDidChange>;
};

} // namespace platform::workspace
