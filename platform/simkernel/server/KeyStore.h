#pragma once

#include "platform/foundation/Value.h"
#include "platform/simkernel/KernelClient.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

namespace platform::simkernel {

// One external-method call as the key store sees it: the scalars (pointer scalars blanked)
// and the bytes the caller's pointers named, under the index of their address scalar.
struct MethodCall {
    uint32_t selector = 0;
    std::vector<uint64_t> scalars;
    Data structIn;
    std::map<uint32_t, Data> buffers;
    uint32_t scalarOutCapacity = 0;
    size_t structOutCapacity = 0;

    int32_t signedScalar(size_t i) const { return int32_t(int64_t(scalars[i])); }
    // The buffer of a pointer pair: none for a null address; an empty optional also when the
    // bytes do not match the length scalar (`valid` is then false).
    std::optional<Data> pointer(uint32_t addressIndex, uint32_t lengthIndex, bool* valid) const;
};

struct MethodResult {
    DKReturn code = kDKReturnSuccess;
    std::vector<uint64_t> scalars;
    Data structOut;
};

// What the key store wants announced after a call.
struct KeyStoreEvents {
    bool lockStatusChanged = false;
    bool firstUnlock = false;
};

// The simulated kernel key store: the loaded bags with their handles, the system bag, the
// session bags, the lock state and the queued backup keys. Serialized bags are sealed under
// the device key, so they load only on this device. Not thread-safe: the server serialises.
class KeyStore {
public:
    explicit KeyStore(Data deviceKey);

    // `multiuserFlags` is the host's multi-user word (the foreground user of handle -3).
    MethodResult call(const MethodCall& call, uint32_t multiuserFlags, KeyStoreEvents* events);

    bool deviceLocked() const;
    void setDeviceLocked(bool locked, KeyStoreEvents* events);
    void enqueueBackupKeys(const Data& records);

    // The volatile state, for the state file; restore() of a bad value starts empty.
    Value toValue() const;
    void restore(const Value& value);
    // What a dump shows: no keys, no verifiers.
    Dictionary describe() const;

private:
    struct Bag {
        Data uuid;
        uint32_t type = 0;
        int32_t user = -1;
        Data classKey;
        Data cookie;
        Data salt;
        Data verifier; // empty: no passcode
        uint32_t iterations = 0;
        Dictionary configuration;
        // Runtime, not part of the serialized bag.
        bool locked = false;
        bool unlockedSinceBoot = false;
        uint32_t failedAttempts = 0;
    };
    using Handler = MethodResult (KeyStore::*)(const MethodCall&);
    struct Method {
        uint32_t selector;
        uint32_t minimumScalars;
        uint32_t scalarsOut; // checked against the caller's capacity before anything is done
        Handler handler;
    };
    static const Method kMethods[];

    MethodResult openCheck(const MethodCall& call);
    MethodResult createBag(const MethodCall& call);
    MethodResult saveBag(const MethodCall& call);
    MethodResult unloadBag(const MethodCall& call);
    MethodResult setSystem(const MethodCall& call);
    MethodResult loadBag(const MethodCall& call);
    MethodResult getLockState(const MethodCall& call);
    MethodResult unlock(const MethodCall& call);
    MethodResult getBagHandle(const MethodCall& call);
    MethodResult changeSecret(const MethodCall& call);
    MethodResult getDeviceState(const MethodCall& call);
    MethodResult changeSecretWithEscrow(const MethodCall& call);
    MethodResult drainBackupKeys(const MethodCall& call);
    MethodResult setConfiguration(const MethodCall& call);
    MethodResult verifyPassword(const MethodCall& call);
    MethodResult setBagForVolume(const MethodCall& call);
    MethodResult getCookie(const MethodCall& call);

    Bag* resolve(int32_t handle);
    std::optional<int32_t> resolvedHandle(int32_t selector) const;
    Bag newBag(uint32_t type, int32_t user, const Data& passcode) const;
    void setPasscode(Bag& bag, const Data& passcode) const;
    bool passcodeMatches(const Bag& bag, const Data& passcode) const;
    void unlocked(Bag& bag);
    bool isSystem(const Bag* bag) const { return system_ && bag == &*system_; }

    static Value bagValue(const Bag& bag, bool withRuntime);
    static std::optional<Bag> bagFromValue(const Value& value, bool withRuntime);

    const Data deviceKey_;
    std::optional<Bag> system_;
    std::map<int32_t, Bag> sessions_; // by uid
    std::map<int32_t, Bag> loaded_;   // by handle (positive)
    int32_t nextHandle_ = 1;
    std::deque<Data> backupKeys_;
    std::map<std::string, int64_t> volumeBindings_; // volume UUID (hex) -> owner
    // Per call.
    uint32_t multiuserFlags_ = 0;
    KeyStoreEvents* events_ = nullptr;
};

} // namespace platform::simkernel
