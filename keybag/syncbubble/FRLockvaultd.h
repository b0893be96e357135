#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>

namespace platform::tube {
class ExportedObject;
class Interface;
} // namespace platform::tube

// What the sync-bubble daemon calls on its connections to the user-switch service. Each call
// moves onto the user-session queue; a call naming a pid other than the caller's changes
// nothing.
namespace lockvaultd {

struct LVSyncBubbleEnvironment;

inline constexpr const char* kFRFetchBootstrapServiceNamesSelector =
    "fetchBootstrapServiceNameswithPID:WithUID:WithCompletionHandler:";
inline constexpr const char* kFRRemoveBootstrapServiceNameSelector =
    "removeBootstrapServiceName:withPID:WithUID:";
inline constexpr const char* kFRStopBubbleSelector = "StopBubbleWithPID:WithUID:WithStatus:";

std::shared_ptr<const platform::tube::Interface> FRLockvaultdInterface();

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

    // The exported object for the connection, serving FRLockvaultdInterface().
    static std::shared_ptr<platform::tube::ExportedObject>
    exportedObject(std::shared_ptr<const FRLockvaultd> served);

private:
    static bool isCaller(pid_t peer, int32_t pid);

    const LVSyncBubbleEnvironment* bubbles_;
    pid_t peerPid_;
    std::function<void()> markBubbleStakeholder_;
};

} // namespace lockvaultd
