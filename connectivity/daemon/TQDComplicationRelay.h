#pragma once

#include "connectivity/daemon/TQDPrivateClient.h"
#include "platform/dispatch/TimerSource.h"
#include "platform/tube/Transaction.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace connectivity {

inline constexpr const char* kTQDPrivateClientConnectTransactionName = "com.velbin.tetherd-private.client.connect";
// How long the phone's paired-sync announcement waits for a private client.
inline constexpr std::chrono::seconds kTQDPrivateClientConnectWait{30};
inline constexpr std::chrono::milliseconds kTQDPrivateClientConnectLeeway{7500};

// What the daemon relays to the private client about complications: pings for apps whose
// complication user info arrived, and the phone's paired-sync announcement, which the phone
// wants acknowledged. Without a private client both wait, and the announcement only 30
// seconds. tqdQueue() only.
class TQDComplicationRelay : public std::enable_shared_from_this<TQDComplicationRelay> {
public:
    struct Delegate {
        // The connected private client, or null.
        std::function<std::shared_ptr<TQDPrivateClient>()> privateClient;
        std::function<void(const std::string& identifier, bool success)> sendAck;
        // Asks any private client to connect.
        std::function<void()> postShouldConnect;
    };

    static std::shared_ptr<TQDComplicationRelay> create(Delegate delegate);
    ~TQDComplicationRelay();

    void handleComplicationPingForBundleID(const std::string& bundleID);
    void handleTwinstartComplicationsStartedWithIdentifier(const std::string& identifier);
    // A private client was accepted: what waited for it goes now.
    void privateClientAccepted();

    const std::set<std::string>& pendingPingsForExtensionBundleIDs() const { return pendingPings_; }
    const std::optional<std::string>& pendingTwinstartComplicationsStartedIdentifier() const { return pendingIdentifier_; }
    bool waitingForPrivateClient() const { return timer_ != nullptr; }

private:
    explicit TQDComplicationRelay(Delegate delegate) : delegate_(std::move(delegate)) {}
    void dequeuePendingComplicationPings();
    void privateClientConnectTimerFired();
    void forgetClientConnectTimer();

    Delegate delegate_;
    std::set<std::string> pendingPings_;
    std::optional<std::string> pendingIdentifier_;
    std::shared_ptr<platform::dispatch::TimerSource> timer_;
    std::shared_ptr<platform::tube::Transaction> transaction_;
};

} // namespace connectivity
