#pragma once

#include "platform/simkernel/server/KeyStore.h"

#include <string>

namespace platform::simkernel {

// The effaceable storage: small lockers, one file each under <root>/.sim/effaceable/ named
// by the locker id in hex. Kept across boots; only a wipe deletes them.
class EffaceableStorage {
public:
    static constexpr size_t kMaxLockerSize = 1024;

    explicit EffaceableStorage(std::string directory) : directory_(std::move(directory)) {}

    // Method 5 load (locker id -> one unused scalar and the bytes), method 6 store (locker
    // id, bytes).
    MethodResult call(const MethodCall& call);
    void efface();
    // Locker ids (hex) with their sizes.
    Dictionary describe() const;

private:
    std::string lockerPath(uint32_t locker) const;
    MethodResult load(const MethodCall& call);
    MethodResult store(const MethodCall& call);

    const std::string directory_;
};

} // namespace platform::simkernel
