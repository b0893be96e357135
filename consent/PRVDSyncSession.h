#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace grantd {

class PRVDSyncController;
class PRVDSyncRequestAccessAction;

// One paired-device access request: sent to the phone as a message, then waited for (at
// most 180 s on the platform clock) until the phone's answer has come back through the sync
// channel and been stored. A session serves one request.
class PRVDSyncSession {
public:
    // What the decision does next.
    enum Result : uint64_t { Unknown = 0, Denied = 1, ReQuery = 2 };

    explicit PRVDSyncSession(const std::shared_ptr<PRVDSyncController>& controller);

    // Blocks the caller until the answer, a failed send or the time-out.
    uint64_t performRequestAccessAction(const std::shared_ptr<PRVDSyncRequestAccessAction>& request);

private:
    std::weak_ptr<PRVDSyncController> syncController_;
    std::atomic<bool> didSendMessage_{false};
    std::mutex mutex_;
    std::shared_ptr<PRVDSyncRequestAccessAction> syncRequestAccessAction_;
};

} // namespace grantd
