#pragma once

#include "platform/foundation/Result.h"
#include "platform/simkernel/server/DeviceTree.h"
#include "platform/simkernel/server/EffaceableStorage.h"
#include "platform/simkernel/server/KeyStore.h"
#include "platform/simkernel/server/SandboxState.h"
#include "platform/simkernel/server/VolumeTable.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform::simkernel {

// Everything the simulated kernel keeps, under <root>/.sim/. Persistent: the device key, the
// effaceable lockers, firmware variables, device-tree defaults, boot arguments, volumes and
// the reboot record. Volatile (<root>/.sim/volatile/, emptied by a simulated boot): the key
// store, the sandbox's user state, the multi-user word, the knobs, the port registrations, the mount table and the
// hooks' state. Volatile state is written after each change, so a restarted kernel goes on
// where it stopped. Not thread-safe: the server serialises.
class KernelState {
public:
    // A failure a test armed for a platform call: the next `remaining` calls (of process `pid`
    // only, unless 0) fail with errnum.
    struct Fault {
        int errnum = 0;
        int remaining = 0;
        int64_t pid = 0;
    };
    // Small volatile items.
    struct Runtime {
        uint32_t multiuserFlags = 0;
        int32_t backgroundNetwork = 0;
        std::map<uint32_t, std::string> ports;    // notification reference -> port name
        std::map<std::string, DKReturn> failNext; // "<class>/<selector>" -> code
        std::set<std::string> unpublished;        // withdrawn service classes
        std::map<std::string, Fault> faults;      // by the call's fault name
        std::vector<std::string> diskImages;      // attached images' BSD names, in order
    };

    // Opens (and on a fresh root makes) the state of the current device root.
    static Result<std::unique_ptr<KernelState>> open();

    KeyStore& keyStore() { return *keyStore_; }
    EffaceableStorage& effaceable() { return effaceable_; }
    DeviceTree& deviceTree() { return deviceTree_; }
    VolumeTable& volumes() { return volumes_; }
    SandboxState& sandbox() { return sandbox_; }
    Runtime& runtime() { return runtime_; }

    // The code a hook set for the next call of this method, taken.
    std::optional<DKReturn> takeFailure(const std::string& className, uint32_t selector);
    // Arms (remaining > 0) or disarms a platform call's fault.
    void armFault(const std::string& name, const Fault& fault);
    // The error the named call of process pid is to fail with, taken; 0 when none.
    int takeFault(const std::string& name, int64_t pid);

    Status saveVolatile() const;
    // A simulated boot under a running kernel removed the volatile state: start afresh.
    void reloadIfBooted();

    std::string bootArguments() const;
    Status setBootArguments(const std::string& arguments);
    Status recordReboot(const Dictionary& record);
    Array reboots() const;

    Dictionary dump() const;

private:
    KernelState(std::string simDirectory, Data deviceKey);
    void loadVolatile();
    void markArmedFaults() const;
    std::string path(const std::string& name) const { return simDirectory_ + "/" + name; }

    const std::string simDirectory_;
    std::unique_ptr<KeyStore> keyStore_;
    EffaceableStorage effaceable_;
    DeviceTree deviceTree_;
    VolumeTable volumes_;
    SandboxState sandbox_;
    Runtime runtime_;
};

} // namespace platform::simkernel
