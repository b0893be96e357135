#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "platform/simkernel/KernelClient.h"

#include <optional>
#include <string>

namespace platform::simkernel {

// The registry entries of the device tree: "DKDeviceTree:/options" holds the firmware
// variables (<root>/.sim/nvram.plist), "DKDeviceTree:/defaults" the device's capabilities
// (<root>/.sim/devicetree.plist, node "defaults"). Both files survive boots.
class DeviceTree {
public:
    static constexpr size_t kMaxNameLength = 63;
    static constexpr size_t kMaxValueLength = 4096;

    DeviceTree(std::string nvramPath, std::string deviceTreePath);

    // Writes the default tree (content protection, effaceable storage) when there is none.
    Status ensureDefaults();

    bool hasEntry(const std::string& path) const;
    std::optional<Value> property(const std::string& path, const std::string& name) const;
    DKReturn setProperty(const std::string& path, const std::string& name, const Value& value);

    Status setDefault(const std::string& name, bool present);
    Status removeDefaultsNode();
    Dictionary nvram() const;
    Value defaults() const;

private:
    Dictionary loadDictionary(const std::string& path) const;

    const std::string nvramPath_;
    const std::string deviceTreePath_;
};

} // namespace platform::simkernel
