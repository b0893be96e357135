#pragma once

#include "platform/simkernel/KernelClient.h"

namespace cratedtest {

// Stands in for the keybag daemon's early-boot pass: a system bag without a passcode, so the
// device starts unlocked and the kernel stand-in can lock it.
inline DKReturn loadUnlockedSystemBag() {
    DKObject service = DKRegistryEntryFromPath(kDKMasterPortDefault, kKeyStoreRegistryPath);
    if (!service)
        return kDKReturnNotFound;
    DKConnect connect = 0;
    DKReturn code = DKServiceOpen(service, 0, &connect);
    DKObjectRelease(service);
    if (code != kDKReturnSuccess)
        return code;
    const uint64_t create[] = {0, uint64_t(int64_t(-1)), 0, 0};
    uint64_t handle = 0;
    uint32_t count = 1;
    code = DKConnectCallMethod(connect, kKeyStoreMethodCreateBag, create, 4, nullptr, 0, &handle,
                               &count, nullptr, nullptr);
    if (code == kDKReturnSuccess) {
        const uint64_t makeSystem[] = {handle, 0, 0, 0};
        code = DKConnectCallMethod(connect, kKeyStoreMethodSetSystem, makeSystem, 4, nullptr, 0,
                                   nullptr, nullptr, nullptr, nullptr);
    }
    DKServiceClose(connect);
    return code;
}

} // namespace cratedtest
