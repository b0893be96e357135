#include "keybag/keystore/LVDeviceCapabilities.h"

#include "platform/simkernel/KernelClient.h"

namespace lockvaultd {

int has_device_tree_default(const char* name) {
    uint32_t master = 0;
    DKMasterPort(kDKMasterPortDefault, &master);
    DKObject node = DKRegistryEntryFromPath(master, kDeviceTreeDefaultsPath);
    if (!node)
        return kLVDefaultsNodeMissing;
    bool present = DKRegistryEntryCreateProperty(node, name).has_value();
    DKObjectRelease(node);
    return present ? 1 : 0;
}

bool has_effaceable_storage() {
    return has_device_tree_default(kLVDefaultNoEffaceableStorage) == 0;
}

} // namespace lockvaultd

int QLVDeviceSupportsContentProtection() {
    return lockvaultd::has_device_tree_default(lockvaultd::kLVDefaultContentProtect) != 0;
}
