#include "platform/keybagclient/KeybagClient.h"

#include "platform/simkernel/KernelClient.h"

#include <optional>

namespace {

// The system bag's lock-state word (key-store method 7), or none when it cannot be read.
std::optional<uint64_t> systemBagLockStateWord() {
    DKObject service = DKRegistryEntryFromPath(kDKMasterPortDefault, kKeyStoreRegistryPath);
    if (!service)
        return std::nullopt;
    DKConnect connect = 0;
    DKReturn opened = DKServiceOpen(service, 0, &connect);
    DKObjectRelease(service);
    if (opened != kDKReturnSuccess)
        return std::nullopt;
    const uint64_t handle = static_cast<uint64_t>(int64_t(kKeyStoreSystemBagHandle));
    uint64_t word = 0;
    uint32_t count = 1;
    DKReturn called = DKConnectCallMethod(connect, kKeyStoreMethodGetLockState, &handle, 1, nullptr,
                                          0, &word, &count, nullptr, nullptr);
    DKServiceClose(connect);
    if (called != kDKReturnSuccess || count < 1)
        return std::nullopt;
    return word;
}

} // namespace

int32_t QLVGetDeviceLockState(const platform::Dictionary*) {
    using namespace platform::keybagclient;
    auto word = systemBagLockStateWord();
    if (!word)
        return kQLVDeviceLockStateUnknown;
    return (*word & kKeyStoreLockStateLocked) ? kQLVDeviceLockStateLocked
                                              : kQLVDeviceLockStateUnlocked;
}

int32_t QLVDeviceUnlockedSinceBoot() {
    auto word = systemBagLockStateWord();
    if (!word)
        return -1;
    return (*word & kKeyStoreLockStateUnlockedSinceBoot) ? 1 : 0;
}
