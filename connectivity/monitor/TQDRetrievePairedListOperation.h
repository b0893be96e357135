#pragma once

#include "connectivity/monitor/TQDAsyncOperation.h"

#include <atomic>

namespace connectivity {

// Asks the paired-device registry whether the watch has an active phone, and reports the
// pairing state to the delegate on tqdQueue(). Tries again while the registry's list
// lacks its own active device.
class TQDRetrievePairedListOperation : public TQDAsyncOperation {
public:
    static std::shared_ptr<TQDRetrievePairedListOperation>
    create(std::weak_ptr<TQDOperationDelegate> delegate, std::shared_ptr<TQDSystemMonitorEnvironment> environment);

    bool paired() const { return paired_.load(); }

    // "Production: <model> (<type>), <system> <version> (<build>), \"<name>\"".
    static std::string pairedDeviceInformationForDevice(const platform::pairing::PQDevice& device);

protected:
    using TQDAsyncOperation::TQDAsyncOperation;
    void doWorkWithCompletionHandler(Completion completion) override;

private:
    // The found state, reported on tqdQueue(), then the operation is finished.
    void report(std::optional<std::string> pairingID, std::optional<std::string> information,
                std::optional<std::set<std::string>> pairingIDs);
    bool collectPairedState(const std::shared_ptr<platform::pairing::PQDevice>& active,
                            const std::vector<std::shared_ptr<platform::pairing::PQDevice>>& devices);

    std::atomic<bool> paired_{false};
};

} // namespace connectivity
