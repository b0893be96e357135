#pragma once

#include "platform/foundation/Uuid.h"
#include "platform/foundation/Value.h"
#include "platform/pairing/PQDevice.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::dispatch {
class Queue;
}

namespace platform::tube {
class Connection;
}

namespace platform::pairing {

// Posted on the in-process notification centre, on the thread that hears of the change; the
// user info holds the device under "device".
inline constexpr const char* PQPairedDeviceRegistryDeviceDidPairNotification =
    "PQPairedDeviceRegistryDeviceDidPairNotification";
inline constexpr const char* PQPairedDeviceRegistryDeviceDidUnpairNotification =
    "PQPairedDeviceRegistryDeviceDidUnpairNotification";
inline constexpr const char* PQPairedDeviceRegistryDeviceDidBecomeInactive =
    "PQPairedDeviceRegistryDeviceDidBecomeInactive";
inline constexpr const char* PQPairedDeviceRegistryDeviceDidBecomeActive =
    "PQPairedDeviceRegistryDeviceDidBecomeActive";
inline constexpr const char* kPQNotificationDeviceKey = "device";

// The paired phones hopd keeps. The registry follows hopd's changes as they come and answers
// from what it last heard.
class PQPairedDeviceRegistry {
public:
    static PQPairedDeviceRegistry& sharedInstance();
    // Tests: the next sharedInstance() is made anew under the current device root, and is
    // returned. The old one stops listening and is left alive.
    static PQPairedDeviceRegistry& resetForTesting();

    // Tests: a registry's two broken answers. The list leaves out the active device; the
    // active device comes without its pairing identifier.
    void setActiveDeviceMissingFromListForTesting(bool missing);
    void setActiveDeviceWithoutPairingIDForTesting(bool without);

    std::shared_ptr<PQDevice> getActivePairedDevice() const;
    // A copy of the list.
    std::vector<std::shared_ptr<PQDevice>> getPairedDevices() const;
    std::shared_ptr<PQDevice> deviceForBTDeviceID(const std::string& bluetoothID) const;
    // hopd tells the registry of a new pairing on a connection of its own, which a switch to
    // that pairing can overtake: on a miss the list is asked for again (never from the
    // registry's own queue, where the answer arrives).
    std::shared_ptr<PQDevice> deviceForPairingID(const Uuid& pairingID);
    // The active pairing's store path and identifier (empty and none without one); the
    // completion has run when this returns.
    void waitForPairingStorePathPairingID(
        const std::function<void(const std::string& path, const std::optional<Uuid>& pairingID)>&
            completion);

private:
    PQPairedDeviceRegistry();
    void connect();
    void observe();
    void refreshDevices();
    std::shared_ptr<PQDevice> knownDeviceForPairingID(const Uuid& pairingID) const;
    void setDevices(const Array& devices);
    void notified(const std::string& name, const Dictionary& device, const Array& devices);

    std::shared_ptr<dispatch::Queue> queue_;
    std::shared_ptr<tube::Connection> connection_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<PQDevice>> devices_;
    bool activeMissingFromList_ = false;
    bool activeWithoutPairingID_ = false;
};

} // namespace platform::pairing
