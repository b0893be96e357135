#pragma once

#include "connectivity/daemon/TQDFirstUnlockSender.h"
#include "connectivity/monitor/TQDSystemMonitor.h"
#include "connectivity/monitor/TQDSystemObserver.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace connectivity {

inline constexpr const char* kTQDRemoteFirstUnlockStateKey = "TQDRemoteFirstUnlockState";
inline constexpr const char* kTQDRemoteAcknowledgedStateKey = "TQDRemoteAcknowledgedState";
// How long after start-up the first request goes when the phone is not known as unlocked.
inline constexpr std::chrono::seconds kTQDFirstUnlockRequestDelay{5};
// While a request is unanswered, no other goes for this long: every app message asks, and a
// phone that never answers would otherwise get one request per message.
inline constexpr std::chrono::seconds kTQDFirstUnlockRetryInterval{30};

// Whether each of the watch and the phone was unlocked since it booted: asks the phone, keeps
// its answer across launches in the daemon's defaults and hands it to the system monitor;
// answers the phone's request with the watch's own state, which follows the keybag. Main
// queue only.
class TQDFirstUnlockManager : public TQDSystemObserver, public std::enable_shared_from_this<TQDFirstUnlockManager> {
public:
    // What the manager reads and watches outside the daemon.
    struct Platform {
        // The daemon's defaults; every write is synchronised at once.
        std::function<platform::Value(const std::string& key)> read;
        std::function<void(const std::string& key, const platform::Value& value)> write; // null removes
        // QLVDeviceUnlockedSinceBoot: 1 yes, 0 not yet, -1 unknown.
        std::function<int32_t()> unlockedSinceBoot;
        // Runs the handler on tqdQueue() at each first unlock after a boot.
        std::function<void(std::function<void()> handler)> watchFirstUnlock;

        // tetherd's standard user defaults, the keybag client and its notification.
        static Platform standard();
    };

    // Reads the stored state, schedules the delayed request and subscribes to the monitor.
    static std::shared_ptr<TQDFirstUnlockManager> create(TQDSystemMonitor& monitor, TQDFirstUnlockSender& sender,
                                                         Platform platform);

    void requestFirstUnlockStateIfNeccessary();
    void handleFirstUnlockState(const platform::Data& bytes);
    void handleFirstUnlockRequest(const platform::Data& bytes);
    void handleFirstUnlockAck(const platform::Data& bytes);

    // TQDSystemObserver
    void systemObserverPairedListChanged() override;
    std::string observerDescription() const override { return "<TQDFirstUnlockManager>"; }

    bool remoteDeviceFirstUnlocked() const { return remoteDeviceFirstUnlocked_; }
    bool receivedFirstUnlockState() const { return receivedFirstUnlockState_; }
    std::optional<bool> localDeviceFirstUnlocked() const { return localDeviceFirstUnlocked_; }
    std::string state() const;

private:
    TQDFirstUnlockManager(TQDSystemMonitor& monitor, TQDFirstUnlockSender& sender, Platform platform);
    void initializeRemoteFirstUnlockState();
    void subscribeToAllNotifications();
    void setRemoteDeviceFirstUnlocked(bool unlocked);
    void sendLocalState();
    void sendRequest();
    // The retry interval has passed: a request asked for meanwhile goes now.
    void retryIntervalEnded();
    // The keybag's answer again; the phone hears of an unlock it has not acknowledged.
    void refreshLocalDeviceFirstUnlocked();

    TQDSystemMonitor& monitor_;
    TQDFirstUnlockSender& sender_;
    Platform platform_;
    bool remoteDeviceFirstUnlocked_ = false;
    bool receivedFirstUnlockState_ = false;
    bool requestUnanswered_ = false;
    bool askedWhileUnanswered_ = false;
    std::optional<bool> localDeviceFirstUnlocked_;
};

} // namespace connectivity
