#pragma once

#include "platform/tube/Protocol.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::pluginhost::vitalhost {

inline constexpr const char* kVitalhostLabel = "com.velbin.vitalhost";
inline constexpr const char* kVitalhostControlService = "com.velbin.test.vitalhost";
// The daemon's queue: every call into the plug-in runs on it.
inline constexpr const char* kVitalhostDaemonQueue = "com.velbin.vitalhost.daemon";

// The health-daemon host's control service: it makes the daemon call its plug-in, scripts the
// daemon's side and reads back what the plug-in's recording fakes saw (VQRecordingLedger).
struct VitalhostProtocol {
    static constexpr std::string_view name = "VitalhostProtocol";
    using Constructions =
        tube::Endpoint<"constructionsWithReply:", tube::Args<>, tube::Returns<Array>>;
    using Calls = tube::Endpoint<"callsWithReply:", tube::Args<>, tube::Returns<Array>>;
    using PluginIdentifier =
        tube::Endpoint<"pluginIdentifierWithReply:", tube::Args<>, tube::Returns<std::string>>;
    using Notify =
        tube::Endpoint<"daemonDidReceiveNotification:withReply:", tube::Args<std::string>,
                       tube::Returns<bool>>;
    // The identities of the plug-in's data collectors.
    using Collectors =
        tube::Endpoint<"dataCollectorsWithReply:", tube::Args<>, tube::Returns<Array>>;
    // How many observers were told (none after the first time).
    using DaemonReady =
        tube::Endpoint<"announceDaemonReadyWithReply:", tube::Args<>, tube::Returns<int64_t>>;
    // {"date": date (optional), "timeZone": name (optional)}; answered once the plug-in has
    // completed. An unknown zone name is an error and reaches no plug-in.
    using Override =
        tube::Endpoint<"setCurrentActivityCacheOverride:withReply:", tube::Args<Dictionary>,
                       tube::Returns<tube::MaybeError>>;
    // The profile's today: {"index": day index, "moveGoal": kcal, "loading": bool}, or none.
    using Today = tube::Endpoint<"todayActivitySummaryWithReply:", tube::Args<>,
                                 tube::Returns<std::optional<Dictionary>>>;
    // {"answers": {"<class>.<selector>": bool...} (what the fakes answer),
    //  "answersNoSummary": bool}, each optional.
    using Script = tube::Endpoint<"scriptDaemon:withReply:", tube::Args<Dictionary>,
                                  tube::Returns<tube::MaybeError>>;
    // Moves the host's manual clock (the plug-in's timers count on it) by the seconds; how many
    // timers came due.
    using AdvanceClock =
        tube::Endpoint<"advanceClockBy:withReply:", tube::Args<double>, tube::Returns<int64_t>>;
    // The sedentary timer asks its delegate for a stand reminder: {"alertType": n, "timeout":
    // date, "activeHourCount": n, "totalCount": n, "wheelchairUser": bool, "experimentInstance":
    // text}, each optional, or {"hide": true}. False when no timer has a delegate.
    using SedentaryAlert =
        tube::Endpoint<"sedentaryTimerRequestsAlert:withReply:", tube::Args<Dictionary>,
                       tube::Returns<bool>>;
    using endpoints =
        tube::Endpoints<AdvanceClock, Constructions, Calls, PluginIdentifier, Notify, Collectors,
                        DaemonReady, Override, Today, Script, SedentaryAlert>;
};

} // namespace platform::pluginhost::vitalhost
