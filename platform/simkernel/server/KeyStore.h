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
//
// Arguments the daemon's callers leave open, decided here once:
// - 10/11 wrap/unwrap (handle, class; key bytes): AES-256 key wrap under a key derived from
//   the device key, the bag's UUID and the class (1-31), so a class-key generation change
//   keeps wrapped records readable. Class 1 needs the bag unlocked. The class scalar is
//   answered only when the caller offers room for it.
// - 15 change secret (handle, option, slot, old, new, se1, se2): option 0 changes the bag in
//   place and answers its handle; any other option makes a new generation (new class key,
//   same UUID and cookie) as a new loaded bag and answers that handle. se1 (the derived
//   secret) with se2 (the 16-byte reset token) and a slot below 255 bind the bag to the
//   secure element; SE data without a slot, or a slot without SE data, is refused.
// - 21 register backup bag (target, bag handle, want-output, secret address, length): target
//   0 only (the system bag); the bag is a loaded handle; a secret, when given, must open it.
// - 33 stash create (handle, passcode address, length, mode); 34 verify (handle, mode): the
//   flag is 1 when a stash of that bag exists, the mode is not compared; 36 commit takes only
//   the handle; 37 destroy takes nothing and always succeeds. Extra scalars (the callers'
//   "uid + 1") are ignored, as they are for 71 and 73.
// - 55 unload session bags (-uid): drops the session bag and its sync bag.
// - 67 load sync bag (handle, b, c; bytes): b and c are accepted and ignored; the bytes must
//   be a sync bag (type 0x8000002) saved on this device; it is attached to the handle's bag.
// - 69 SE set secret: binds an unbound bag to that secret; on a bound bag it must match.
//   70 unbind needs the bag's passcode and succeeds on an unbound bag. 71 marks a bound bag
//   for recovery. 72 answers an empty DER when the bag has no reset token. 73 keeps the value.
// - Binding (bit 0x2000) travels with the serialized bag; stash, backup-bag registration,
//   sync bags and recovery marks are volatile (a simulated boot drops them).
class KeyStore {
public:
    explicit KeyStore(Data deviceKey);

    // `multiuserFlags` is the host's multi-user word (the foreground user of handle -3).
    MethodResult call(const MethodCall& call, uint32_t multiuserFlags, KeyStoreEvents* events);

    bool deviceLocked() const;
    void setDeviceLocked(bool locked, KeyStoreEvents* events, bool sinceBoot = false);
    // Refused (false) when empty, larger than one drain can take, or the queue is full.
    bool enqueueBackupKeys(const Data& records);
    // Clears every recovery mark; `unbind` also ends those bags' binding.
    void completeRecovery(bool unbind);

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
        bool seBound = false;
        Data seSecret;
        Data seResetToken; // 16 bytes, or empty
        uint32_t seSlot = kKeyStoreNoSecureElementSlot;
        // Runtime, not part of the serialized bag.
        bool locked = false;
        bool unlockedSinceBoot = false;
        uint32_t failedAttempts = 0;
        bool recoveryRequested = false;
    };
    struct Stash {
        Data bagUuid;
        uint32_t mode = 0;
        bool committed = false;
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
    MethodResult wrapKey(const MethodCall& call);
    MethodResult unwrapKey(const MethodCall& call);
    MethodResult registerBackupBag(const MethodCall& call);
    MethodResult unregisterBackupBag(const MethodCall& call);
    MethodResult stashCreate(const MethodCall& call);
    MethodResult stashVerify(const MethodCall& call);
    MethodResult stashCommit(const MethodCall& call);
    MethodResult stashDestroy(const MethodCall& call);
    MethodResult unloadSessionBags(const MethodCall& call);
    MethodResult invalidateSyncBags(const MethodCall& call);
    MethodResult loadSyncBag(const MethodCall& call);
    MethodResult seSetSecret(const MethodCall& call);
    MethodResult seUnbind(const MethodCall& call);
    MethodResult seRequestRecovery(const MethodCall& call);
    MethodResult seGetResetToken(const MethodCall& call);
    MethodResult seSetHealthy(const MethodCall& call);

    Bag* resolve(int32_t handle);
    std::optional<int32_t> resolvedHandle(int32_t selector) const;
    Bag newBag(uint32_t type, int32_t user, const Data& passcode) const;
    void setPasscode(Bag& bag, const Data& passcode) const;
    bool passcodeMatches(const Bag& bag, const Data& passcode) const;
    void unlocked(Bag& bag);
    bool isSystem(const Bag* bag) const { return system_ && bag == &*system_; }
    Data wrappingKey(const Bag& bag, uint32_t keyClass) const;
    DKReturn classKeyOf(const MethodCall& call, Data* key);
    static void unbind(Bag& bag);
    std::optional<MethodResult> applySecureElementData(const MethodCall& call, Bag& bag) const;
    MethodResult newGeneration(const Bag& bag);

    void restoreStash(const Value* value);
    static Value bagValue(const Bag& bag, bool withRuntime);
    static std::optional<Bag> bagFromValue(const Value& value, bool withRuntime);

    const Data deviceKey_;
    std::optional<Bag> system_;
    std::map<int32_t, Bag> sessions_; // by uid
    std::map<int32_t, Bag> loaded_;   // by handle (positive)
    int32_t nextHandle_ = 1;
    std::deque<Data> backupKeys_;
    std::map<std::string, int64_t> volumeBindings_; // volume UUID (hex) -> owner
    std::optional<Bag> backupBag_;                  // registered for the system bag
    std::optional<Stash> stash_;
    std::map<int32_t, Bag> syncBags_; // by the resolved handle of the bag they belong to
    uint64_t seHealthy_ = 0;
    // Per call.
    uint32_t multiuserFlags_ = 0;
    KeyStoreEvents* events_ = nullptr;
};

} // namespace platform::simkernel
