#include "keybag/keystore/LVEffaceableStorage.h"

#include "keybag/keystore/WipedBuffer.h"

#include <cstring>

namespace lockvaultd {

namespace {

constexpr uint32_t kMethodLoad = 5;
constexpr uint32_t kMethodStore = 6;

// A user client of the effaceable storage driver, closed when it goes.
class EffaceableConnection {
public:
    EffaceableConnection() {
        uint32_t master = 0;
        DKMasterPort(kDKMasterPortDefault, &master);
        DKObject service = DKServiceGetMatchingService(master, kEffaceableStorageClassName);
        if (service && DKServiceOpen(service, 0, &connect_) != 0)
            connect_ = 0;
        DKObjectRelease(service);
    }
    ~EffaceableConnection() {
        if (connect_)
            DKServiceClose(connect_);
    }
    EffaceableConnection(const EffaceableConnection&) = delete;
    EffaceableConnection& operator=(const EffaceableConnection&) = delete;

    DKConnect get() const { return connect_; }

private:
    DKConnect connect_ = 0;
};

} // namespace

std::array<uint8_t, kLVWipeInfoSize> LVWipeInfo::encode() const {
    std::array<uint8_t, kLVWipeInfoSize> record{};
    for (int i = 0; i < 4; ++i)
        record[i] = uint8_t(lockerId >> (8 * i));
    std::memcpy(record.data() + 4, iv.data(), iv.size());
    std::memcpy(record.data() + 20, key.data(), key.size());
    return record;
}

LVWipeInfo LVWipeInfo::decode(const uint8_t* record) {
    LVWipeInfo info;
    for (int i = 0; i < 4; ++i)
        info.lockerId |= uint32_t(record[i]) << (8 * i);
    std::memcpy(info.iv.data(), record + 4, info.iv.size());
    std::memcpy(info.key.data(), record + 20, info.key.size());
    return info;
}

DKReturn storeBlastableBytes(uint32_t lockerId, const void* record, size_t size) {
    EffaceableConnection connection;
    if (!connection.get())
        return kDKReturnError;
    uint64_t scalar = lockerId;
    uint32_t outCount = 0;
    size_t outSize = 0;
    return DKConnectCallMethod(connection.get(), kMethodStore, &scalar, 1, record, size, nullptr,
                               &outCount, nullptr, &outSize);
}

DKReturn loadBlastableBytes(uint32_t lockerId, void* record, size_t* size) {
    if (!record || !size)
        return kDKReturnBadArgument;
    EffaceableConnection connection;
    if (!connection.get())
        return kDKReturnError;
    uint64_t scalar = lockerId;
    uint64_t unused[1] = {0};
    uint32_t outCount = 1;
    return DKConnectCallMethod(connection.get(), kMethodLoad, &scalar, 1, nullptr, 0, unused,
                               &outCount, record, size);
}

} // namespace lockvaultd
