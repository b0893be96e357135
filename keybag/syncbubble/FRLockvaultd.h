#pragma once

#include "platform/foundation/Value.h"
#include "platform/tube/Endpoint.h"
#include "platform/tube/Protocol.h"
#include "platform/tube/Service.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

// What the sync-bubble daemon calls on its connections to the user-switch service. Each call
// moves onto the user-session queue; a call naming a pid other than the caller's changes
// nothing.
namespace lockvaultd {

struct LVSyncBubbleEnvironment;

// Declared once for the daemon and the bubble daemon.
struct FRLockvaultdProtocol {
    static constexpr std::string_view name = "FRLockvaultd";
    using FetchBootstrapServiceNames =
        platform::tube::Endpoint<"fetchBootstrapServiceNameswithPID:WithUID:WithCompletionHandler:",
                                 platform::tube::Args<int32_t, uint32_t>,
                                 platform::tube::Returns<std::optional<platform::Array>>>;
    using RemoveBootstrapServiceName =
        platform::tube::Endpoint<"removeBootstrapServiceName:withPID:WithUID:",
                                 platform::tube::Args<std::string, int32_t, uint32_t>,
                                 platform::tube::OneWay>;
    using StopBubble = platform::tube::Endpoint<"StopBubbleWithPID:WithUID:WithStatus:",
                                                platform::tube::Args<int32_t, uint32_t, uint32_t>,
                                                platform::tube::OneWay>;
    using endpoints = platform::tube::Endpoints<FetchBootstrapServiceNames,
                                                RemoveBootstrapServiceName, StopBubble>;
};

inline std::shared_ptr<const platform::tube::Interface> FRLockvaultdInterface() {
    return platform::tube::interfaceOf<FRLockvaultdProtocol>();
}

// One sync-bubble daemon connection, as the user-switch server accepted it.
class FRLockvaultd {
public:
    // `markBubbleStakeholder` runs on the user-session queue when the caller asks for or
    // removes a bubble's services. `bubbles` outlives the connection.
    FRLockvaultd(const LVSyncBubbleEnvironment& bubbles, pid_t peerPid,
                 std::function<void()> markBubbleStakeholder);

    void fetchBootstrapServiceNameswithPID(
        int32_t pid, uint32_t uid,
        std::function<void(std::optional<platform::Array>)> completion) const;
    void removeBootstrapServiceName(const std::string& name, int32_t pid, uint32_t uid) const;
    // Status 1 queues the uid again for a later bubble.
    void StopBubbleWithPID(int32_t pid, uint32_t uid, uint32_t status) const;

    // The service for the connection: every call goes to `served`. The connection was
    // accepted by its entitlement, so no row asks for one.
    static platform::tube::Service service(std::shared_ptr<const FRLockvaultd> served);

private:
    static bool isCaller(pid_t peer, int32_t pid);

    const LVSyncBubbleEnvironment* bubbles_;
    pid_t peerPid_;
    std::function<void()> markBubbleStakeholder_;
};

} // namespace lockvaultd
