/*
 * Dispatches numbered method calls onto an in-memory set of key bags and turns that set into a
 * Value and back. call() finds the selector in kMethods, checks the argument counts and runs the
 * handler, which usually resolves a handle to a bag, checks a passcode and then changes or reads
 * the bag. Bags live in three places: one system bag, session bags by uid and loaded bags by
 * positive handle. Bags leave the store sealed with the device key, and key wrapping derives its
 * keys from it too. multiuserFlags_ and events_ are context that call() sets for its handler, so
 * calls must not overlap.
 */
#include "platform/simkernel/server/KeyStore.h"

#include "platform/foundation/Hex.h"
#include "platform/foundation/PropertyList.h"
#include "platform/simkernel/server/BagCrypto.h"
#include "platform/simkernel/server/PackedBufferList.h"
#include "platform/simkernel/server/SimDer.h"

#include <cstdio>

namespace platform::simkernel {

// createBag(), loadBag() and newGeneration() share this limit. System, session, sync and backup
// bags are held elsewhere and do not count towards it.
static constexpr size_t kMaxLoadedBags = 64;
static constexpr size_t kCookieSize = 32;
// Bounds the sum of all queued records, not a single one; enqueueBackupKeys() checks it.
static constexpr size_t kMaxBackupKeyBytes = 1 << 20;
static constexpr size_t kDeviceStateCapacity = 4096;
static constexpr size_t kResetTokenSize = 16;
static constexpr uint32_t kMaxKeyClass = 31;
// The one class that a locked bag refuses; classes 2 to 31 stay usable, see classKeyOf().
static constexpr uint32_t kClassNeedsUnlock = 1;

// Configuration keys of method 30 and whether each is an INTEGER (else an OCTET STRING).
struct ConfigurationKey {
    const char* key;
    bool integer;
};
// The passcode entry "p" is not listed because setConfiguration() treats it apart: it is checked
// against the bag and not stored in the configuration.
static constexpr ConfigurationKey kConfigurationKeys[] = {
    {"gp", true}, {"bd", true}, {"mua", true}, {"epp", true}, {"etp", true}, {"uuuid", false},
};

static MethodResult fail(DKReturn code) {
    return MethodResult{code, {}, {}};
}

static MethodResult scalarResult(uint64_t value) {
    return MethodResult{kDKReturnSuccess, {value}, {}};
}

// Fetches the buffer attached under the scalar index that held its address, and checks it against
// the length scalar. A buffer of 4 bytes at index 2 with scalars[3] equal to 4 is returned; with
// scalars[3] equal to 5, or absent, *valid becomes false. No buffer at all gives nullopt with
// *valid still true, so a caller must look at *valid to tell a missing argument from a bad one.
std::optional<Data> MethodCall::pointer(uint32_t addressIndex, uint32_t lengthIndex,
                                        bool* valid) const {
    *valid = true;
    auto it = buffers.find(addressIndex);
    if (it == buffers.end())
        return std::nullopt;
    if (lengthIndex >= scalars.size() || it->second.size() != scalars[lengthIndex]) {
        *valid = false;
        return std::nullopt;
    }
    return it->second;
}

// Each row holds the selector, the least number of input scalars, the output scalars the caller
// must have room for, and the handler. Handlers index scalars up to the minimum without checking,
// so lowering a minimum means adding checks to the handler. Optional arguments lie beyond the
// minimum: changeSecret() needs 7 and looks for more at 7 to 10. Its optional output scalar is
// likewise not counted here.
const KeyStore::Method KeyStore::kMethods[] = {
    {kKeyStoreMethodOpen, 0, 0, &KeyStore::openCheck},
    {kKeyStoreMethodCreateBag, 4, 1, &KeyStore::createBag},
    {kKeyStoreMethodSaveBag, 1, 0, &KeyStore::saveBag},
    {kKeyStoreMethodUnloadBag, 1, 0, &KeyStore::unloadBag},
    {kKeyStoreMethodSetSystem, 4, 0, &KeyStore::setSystem},
    {kKeyStoreMethodLoadBag, 0, 1, &KeyStore::loadBag},
    {kKeyStoreMethodGetLockState, 1, 1, &KeyStore::getLockState},
    {kKeyStoreMethodUnlock, 3, 0, &KeyStore::unlock},
    {kKeyStoreMethodWrapKey, 2, 0, &KeyStore::wrapKey},
    {kKeyStoreMethodUnwrapKey, 2, 0, &KeyStore::unwrapKey},
    {kKeyStoreMethodGetBagHandle, 0, 1, &KeyStore::getBagHandle},
    {kKeyStoreMethodChangeSecret, 7, 0, &KeyStore::changeSecret},
    {kKeyStoreMethodGetDeviceState, 1, 0, &KeyStore::getDeviceState},
    {kKeyStoreMethodChangeSecretWithEscrow, 1, 0, &KeyStore::changeSecretWithEscrow},
    {kKeyStoreMethodDrainBackupKeys, 1, 0, &KeyStore::drainBackupKeys},
    {kKeyStoreMethodRegisterBackupBag, 5, 0, &KeyStore::registerBackupBag},
    {kKeyStoreMethodUnregisterBackupBag, 1, 0, &KeyStore::unregisterBackupBag},
    {kKeyStoreMethodSetConfiguration, 3, 0, &KeyStore::setConfiguration},
    {kKeyStoreMethodStashCreate, 4, 0, &KeyStore::stashCreate},
    {kKeyStoreMethodStashVerify, 2, 1, &KeyStore::stashVerify},
    {kKeyStoreMethodGetExtendedDeviceState, 1, 0, &KeyStore::getDeviceState},
    {kKeyStoreMethodStashCommit, 1, 0, &KeyStore::stashCommit},
    {kKeyStoreMethodStashDestroy, 0, 0, &KeyStore::stashDestroy},
    {kKeyStoreMethodVerifyPassword, 1, 0, &KeyStore::verifyPassword},
    {kKeyStoreMethodUnloadSessionBags, 1, 0, &KeyStore::unloadSessionBags},
    {kKeyStoreMethodSetBagForVolume, 2, 0, &KeyStore::setBagForVolume},
    {kKeyStoreMethodInvalidateSyncBags, 0, 0, &KeyStore::invalidateSyncBags},
    {kKeyStoreMethodLoadSyncBag, 3, 0, &KeyStore::loadSyncBag},
    {kKeyStoreMethodGetCookie, 1, 0, &KeyStore::getCookie},
    {kKeyStoreMethodSESetSecret, 1, 0, &KeyStore::seSetSecret},
    {kKeyStoreMethodSEUnbind, 3, 0, &KeyStore::seUnbind},
    {kKeyStoreMethodSERequestRecovery, 1, 0, &KeyStore::seRequestRecovery},
    {kKeyStoreMethodSEGetResetToken, 1, 0, &KeyStore::seGetResetToken},
    {kKeyStoreMethodSESetHealthy, 1, 0, &KeyStore::seSetHealthy},
};

KeyStore::KeyStore(Data deviceKey) : deviceKey_(std::move(deviceKey)) {}

// Selects the handler and checks both sides of the call. Calls with too few scalars or too little
// room for output scalars are turned away before the handler can change anything.
MethodResult KeyStore::call(const MethodCall& call, uint32_t multiuserFlags,
                            KeyStoreEvents* events) {
    for (const Method& method : kMethods) {
        if (method.selector != call.selector)
            continue;
        if (call.scalars.size() < method.minimumScalars ||
            call.scalarOutCapacity < method.scalarsOut)
            return fail(kDKReturnBadArgument);
        // Kept in members because the helpers need them: resolvedHandle() reads the flags to find
        // the foreground user, and unlocked() and setSystem() report through events_.
        multiuserFlags_ = multiuserFlags;
        events_ = events;
        MethodResult result = (this->*method.handler)(call);
        // The events object belongs to the caller, so the pointer is dropped as soon as the
        // handler is done.
        events_ = nullptr;
        if (result.code == 0 && result.scalars.size() > call.scalarOutCapacity)
            return fail(kDKReturnBadArgument);
        // This check comes after the handler, whose changes stay in force. A handler that would
        // lose data on a short buffer has to look at the capacity itself, as drainBackupKeys()
        // does.
        if (result.code == 0 && result.structOut.size() > call.structOutCapacity)
            return fail(kDKReturnOverrun);
        return result;
    }
    return fail(kDKReturnUnsupported);
}

// Handles: 0 the system bag, -3 the foreground user's bag, -uid a session bag, positive a
// loaded bag.
std::optional<int32_t> KeyStore::resolvedHandle(int32_t selector) const {
    // The top bit of the flags says that a user is in the foreground and the other 31 bits hold
    // the uid. 0x800001F5 means uid 501, so the result is -501 if that session exists. If it does
    // not, there is no fallback to the system bag. With the top bit clear the handle means the
    // system bag.
    if (selector == kKeyStoreForegroundBagHandle) {
        if (!(multiuserFlags_ & 0x80000000u))
            return system_ ? std::optional<int32_t>(0) : std::nullopt;
        int32_t uid = int32_t(multiuserFlags_ & 0x7FFFFFFFu);
        return sessions_.count(uid) ? std::optional<int32_t>(-uid) : std::nullopt;
    }
    if (selector == 0)
        return system_ ? std::optional<int32_t>(0) : std::nullopt;
    if (selector < 0)
        return sessions_.count(-selector) ? std::optional<int32_t>(selector) : std::nullopt;
    return loaded_.count(selector) ? std::optional<int32_t>(selector) : std::nullopt;
}

// Turns a handle into the bag itself by way of resolvedHandle(), which has already checked that
// the bag exists, so the at() calls find their entry. The pointer goes into the store's own
// containers and must not be used after that bag is erased or replaced.
KeyStore::Bag* KeyStore::resolve(int32_t handle) {
    auto resolved = resolvedHandle(handle);
    if (!resolved)
        return nullptr;
    if (*resolved == 0)
        return &*system_;
    if (*resolved < 0)
        return &sessions_.at(-*resolved);
    return &loaded_.at(*resolved);
}

// Makes a bag with fresh random identity, class key and cookie. It counts as unlocked since boot
// because whoever creates it has just supplied the passcode.
KeyStore::Bag KeyStore::newBag(uint32_t type, int32_t user, const Data& passcode) const {
    Bag bag;
    bag.uuid = BagCrypto::randomBytes(16);
    bag.type = type;
    bag.user = user;
    bag.classKey = BagCrypto::randomBytes(BagCrypto::kKeySize);
    bag.cookie = BagCrypto::randomBytes(kCookieSize);
    setPasscode(bag, passcode);
    bag.unlockedSinceBoot = true;
    return bag;
}

// An empty verifier is the mark for "no passcode" that the rest of the class tests for, so an
// empty passcode must leave it empty. Otherwise a new salt is drawn each time, and setting the
// same passcode twice gives different verifiers.
void KeyStore::setPasscode(Bag& bag, const Data& passcode) const {
    bag.salt.clear();
    bag.verifier.clear();
    bag.iterations = 0;
    if (passcode.empty())
        return;
    bag.salt = BagCrypto::randomBytes(16);
    bag.iterations = BagCrypto::kVerifierIterations;
    bag.verifier = BagCrypto::passcodeVerifier(passcode, bag.salt, bag.iterations);
}

// A bag without a passcode takes only the empty one.
bool KeyStore::passcodeMatches(const Bag& bag, const Data& passcode) const {
    if (bag.verifier.empty())
        return passcode.empty();
    // Uses the bag's stored iteration count, not the current constant, so bags made with another
    // count still match.
    return BagCrypto::equal(bag.verifier,
                            BagCrypto::passcodeVerifier(passcode, bag.salt, bag.iterations));
}

void KeyStore::unlocked(Bag& bag) {
    // Both old flags are read before they are overwritten; the events below depend on what they
    // were.
    bool wasLocked = bag.locked;
    bool first = !bag.unlockedSinceBoot;
    bag.locked = false;
    bag.failedAttempts = 0;
    bag.unlockedSinceBoot = true;
    // Only the system bag stands for the lock state of the device, so unlocking a session or
    // loaded bag raises no event.
    if (!isSystem(&bag) || !events_)
        return;
    // Combined with |= so that an event already raised in the same call is not cleared.
    events_->lockStatusChanged |= wasLocked;
    events_->firstUnlock |= first;
}

MethodResult KeyStore::openCheck(const MethodCall&) {
    return {};
}

MethodResult KeyStore::createBag(const MethodCall& call) {
    bool valid = true;
    // A missing buffer is treated as an empty passcode, which makes a bag without one. The scalars
    // are type, user, address and length.
    Data passcode = call.pointer(2, 3, &valid).value_or(Data());
    if (!valid)
        return fail(kDKReturnBadArgument);
    if (loaded_.size() >= kMaxLoadedBags)
        return fail(kDKReturnNoResources);
    // The counter only goes up between two restores, so the number of an unloaded bag is not given
    // to a new one while someone may still hold it.
    int32_t handle = nextHandle_++;
    loaded_[handle] = newBag(uint32_t(call.scalars[0]), call.signedScalar(1), passcode);
    return scalarResult(uint64_t(int64_t(handle)));
}

// Works for any handle that resolves, not just loaded bags. Only the lasting fields are written
// (withRuntime is false), so the blob says nothing about being locked or about failed attempts;
// loadBag() works those out afresh.
MethodResult KeyStore::saveBag(const MethodCall& call) {
    Bag* bag = resolve(call.signedScalar(0));
    if (!bag)
        return fail(kDKReturnNotFound);
    auto plist = writeBinaryPropertyList(bagValue(*bag, false));
    if (!plist)
        return fail(kDKReturnInternalError);
    // Sealing with the device key ties the blob to this device: loadBag() and loadSyncBag() open
    // it with the same key.
    Data sealed = BagCrypto::seal(deviceKey_, *plist);
    if (sealed.size() > kKeyStoreMaxSerializedBag)
        return fail(kDKReturnNoResources);
    return MethodResult{kDKReturnSuccess, {}, std::move(sealed)};
}

MethodResult KeyStore::unloadBag(const MethodCall& call) {
    int32_t handle = call.signedScalar(0);
    // The system and session bags are not in loaded_, so their handles, 0 and below, are refused
    // as bad arguments. Session bags go through unloadSessionBags().
    if (handle <= 0)
        return fail(kDKReturnBadArgument);
    return loaded_.erase(handle) ? MethodResult{} : fail(kDKReturnNotFound);
}

// Installs a copy of a bag as the system bag or as a user's session bag. The source stays where it
// is, so a loaded bag remains under its handle until it is unloaded.
MethodResult KeyStore::setSystem(const MethodCall& call) {
    Bag* source = resolve(call.signedScalar(0));
    if (!source)
        return fail(kDKReturnNotFound);
    bool valid = true;
    auto passcode = call.pointer(2, 3, &valid);
    if (!valid)
        return fail(kDKReturnBadArgument);
    // The passcode is optional here. Without one the bag is still installed, but a bag that has a
    // passcode then arrives locked.
    if (passcode && !passcodeMatches(*source, *passcode))
        return fail(kDKReturnNotPermitted);
    int32_t user = call.signedScalar(1);
    if (user < -1) {
        // A bag handle as the user (the caller's own bag, as a generation change passes it).
        auto target = resolvedHandle(user);
        if (!target || *target > 0)
            return fail(kDKReturnNotFound);
        // Turns the handle back into a uid: -501 gives user 501. The foreground handle gives the
        // foreground user's uid, or 0 for the system bag when no user is in front.
        user = -*target;
    }
    // The copy is needed because the source may be the very bag being replaced, and emplace()
    // destroys the old system bag before it builds the new one.
    Bag copy = *source;
    bool hadSystem = system_.has_value();
    // Read before the replacement below, which would overwrite it. Comparing old and new shows
    // whether this call is the first unlock since boot.
    bool wasUnlockedSinceBoot = hadSystem && system_->unlockedSinceBoot;
    // With a passcode set and none given the copy is locked. With the right passcode given, or
    // with no passcode set, it is unlocked and also counts as unlocked since boot.
    copy.locked = !copy.verifier.empty() && !passcode;
    copy.unlockedSinceBoot = !copy.locked;
    // Both -1 and 0 mean the system bag; other values are uids, and an existing session bag for
    // that user is replaced.
    Bag& target = (user == -1 || user == 0) ? system_.emplace(std::move(copy))
                                            : (sessions_[user] = std::move(copy));
    if (isSystem(&target) && events_) {
        events_->lockStatusChanged = true;
        events_->firstUnlock |= target.unlockedSinceBoot && !wasUnlockedSinceBoot;
    }
    return {};
}

// Reverses saveBag(): open the seal, parse the property list, rebuild the bag. A failure at any of
// the three steps gives the same bad argument code, and no handle is used up.
MethodResult KeyStore::loadBag(const MethodCall& call) {
    if (loaded_.size() >= kMaxLoadedBags)
        return fail(kDKReturnNoResources);
    auto plain = BagCrypto::open(deviceKey_, call.structIn);
    if (!plain)
        return fail(kDKReturnBadArgument);
    auto value = readBinaryPropertyList(*plain);
    if (!value)
        return fail(kDKReturnBadArgument);
    auto bag = bagFromValue(*value, false);
    if (!bag)
        return fail(kDKReturnBadArgument);
    // The blob carries no lock state, so a bag with a passcode starts locked and has to be
    // unlocked through its new handle. One without a passcode is ready at once.
    bag->locked = !bag->verifier.empty();
    bag->unlockedSinceBoot = !bag->locked;
    int32_t handle = nextHandle_++;
    loaded_[handle] = std::move(*bag);
    return scalarResult(uint64_t(int64_t(handle)));
}

// The bits are independent and may be combined: a bag whose passcode was entered and that was then
// locked again has both the locked and the unlocked-since-boot bit.
MethodResult KeyStore::getLockState(const MethodCall& call) {
    Bag* bag = resolve(call.signedScalar(0));
    if (!bag)
        return fail(kDKReturnNotFound);
    uint64_t word = 0;
    if (bag->locked)
        word |= kKeyStoreLockStateLocked;
    if (bag->verifier.empty())
        word |= kKeyStoreLockStateNoPasscode;
    if (bag->unlockedSinceBoot)
        word |= kKeyStoreLockStateUnlockedSinceBoot;
    if (bag->seBound)
        word |= kKeyStoreLockStateSEBound;
    return scalarResult(word);
}

// A wrong passcode raises the bag's failure count and a right one sets it back to zero through
// unlocked(). Without a buffer the empty passcode is tried, which opens only a bag that has none.
MethodResult KeyStore::unlock(const MethodCall& call) {
    Bag* bag = resolve(call.signedScalar(0));
    if (!bag)
        return fail(kDKReturnNotFound);
    bool valid = true;
    Data passcode = call.pointer(1, 2, &valid).value_or(Data());
    if (!valid)
        return fail(kDKReturnBadArgument);
    if (!passcodeMatches(*bag, passcode)) {
        ++bag->failedAttempts;
        return fail(kDKReturnNotPermitted);
    }
    unlocked(*bag);
    return {};
}

MethodResult KeyStore::getBagHandle(const MethodCall& call) {
    // The selector is optional and defaults to the system bag, which is why the table asks for no
    // scalars.
    int32_t selector = call.scalars.empty() ? 0 : call.signedScalar(0);
    auto handle = resolvedHandle(selector);
    if (!handle)
        return fail(kDKReturnNotFound);
    // Sign extension keeps negative handles intact in the 64-bit scalar: -501 goes out as
    // 0xFFFFFFFFFFFFFE0B.
    return scalarResult(uint64_t(int64_t(*handle)));
}

// se1 with se2 and a slot bind the bag; none of them leaves its binding as it is.
std::optional<MethodResult> KeyStore::applySecureElementData(const MethodCall& call,
                                                             Bag& bag) const {
    // The returned optional holds the result to fail with. An empty one means carry on, whether
    // the bag was bound or left alone. A caller passes a copy of the bag so that a refusal changes
    // nothing.
    bool valid1 = true, valid2 = true;
    auto secret = call.pointer(7, 8, &valid1);
    auto token = call.pointer(9, 10, &valid2);
    uint32_t slot =
        call.scalars.size() > 2 ? uint32_t(call.scalars[2]) : kKeyStoreNoSecureElementSlot;
    if (!valid1 || !valid2)
        return fail(kDKReturnBadArgument);
    bool anyData = (secret && !secret->empty()) || (token && !token->empty());
    // Naming a slot without giving any data is an error; without a slot there is simply nothing to
    // do.
    if (!anyData)
        return slot == kKeyStoreNoSecureElementSlot ? std::nullopt
                                                    : std::optional(fail(kDKReturnBadArgument));
    // All three parts are needed together: a non-empty secret, a token of exactly 16 bytes and a
    // slot below the "no slot" value.
    if (!secret || secret->empty() || !token || token->size() != kResetTokenSize ||
        slot >= kKeyStoreNoSecureElementSlot)
        return fail(kDKReturnBadArgument);
    bag.seBound = true;
    bag.seSecret = *secret;
    bag.seResetToken = *token;
    bag.seSlot = slot;
    // A recovery asked for under the former binding does not carry over to the new one.
    bag.recoveryRequested = false;
    return std::nullopt;
}

// Adds a changed copy of the bag as a loaded bag and returns its handle. The uuid is copied, and
// wrappingKey() depends on the uuid, so keys wrapped under the former bag can be unwrapped under
// this one. A stash matches it as well for the same reason.
MethodResult KeyStore::newGeneration(const Bag& bag) {
    if (loaded_.size() >= kMaxLoadedBags)
        return fail(kDKReturnNoResources);
    Bag next = bag;
    next.classKey = BagCrypto::randomBytes(BagCrypto::kKeySize);
    // The caller has just proved the old passcode, so the new bag starts out unlocked and with no
    // failures counted.
    next.locked = false;
    next.unlockedSinceBoot = true;
    next.failedAttempts = 0;
    int32_t handle = nextHandle_++;
    loaded_[handle] = std::move(next);
    return scalarResult(uint64_t(int64_t(handle)));
}

// Replaces the passcode once the old one matches, either in the bag itself or, when scalar 1 is
// not 0, in a new generation that is returned as a loaded bag. An absent buffer means the empty
// passcode, so leaving out the new one removes the passcode.
MethodResult KeyStore::changeSecret(const MethodCall& call) {
    Bag* bag = resolve(call.signedScalar(0));
    if (!bag)
        return fail(kDKReturnNotFound);
    bool validOld = true, validNew = true;
    Data oldPasscode = call.pointer(3, 4, &validOld).value_or(Data());
    Data newPasscode = call.pointer(5, 6, &validNew).value_or(Data());
    if (!validOld || !validNew)
        return fail(kDKReturnBadArgument);
    if (!passcodeMatches(*bag, oldPasscode))
        return fail(kDKReturnNotPermitted);
    // All changes go to a copy, so that refused secure element data leaves the bag with its old
    // passcode and binding.
    Bag changed = *bag;
    if (auto refused = applySecureElementData(call, changed))
        return *refused;
    setPasscode(changed, newPasscode);
    uint32_t option = uint32_t(call.scalars[1]);
    if (option != 0) {
        // A new generation: the current bag stays until the caller installs the new one.
        MethodResult made = newGeneration(changed);
        // Without this, call() would see one scalar for a caller with room for none and turn the
        // finished change into a bad argument.
        if (made.code == 0 && call.scalarOutCapacity == 0)
            made.scalars.clear();
        return made;
    }
    changed.locked = bag->locked;
    *bag = std::move(changed);
    // The bag still has its former lock flag at this point, and unlocked() compares with it to
    // decide whether the lock status changed. Changing the passcode of a locked bag therefore also
    // unlocks it.
    unlocked(*bag);
    // The result scalar is optional: the handle of the bag that now holds the passcode.
    if (call.scalarOutCapacity == 0)
        return {};
    return scalarResult(call.scalars[0]);
}

// Serves both the plain and the extended device state selector.
MethodResult KeyStore::getDeviceState(const MethodCall& call) {
    Bag* bag = resolve(call.signedScalar(0));
    if (!bag)
        return fail(kDKReturnNotFound);
    // The word comes from getLockState() through a call made up of just the handle, so both
    // methods report the same bits. The bag was resolved above, so the inner call succeeds and its
    // scalar is there.
    MethodCall stateCall;
    stateCall.scalars = {call.scalars[0]};
    uint64_t word = getLockState(stateCall).scalars.at(0);
    SimDer::Dictionary state{
        {"ss", SimDer::integer(int64_t(word))},
        {"sls", SimDer::integer(bag->locked ? 1 : 0)},
        {"sb", SimDer::integer(0)},
        {"sfa", SimDer::integer(bag->failedAttempts)},
        {"sgs", SimDer::integer(0)},
        {"sas", SimDer::integer(0)},
        {"sgpe", SimDer::integer(0)},
        {"srcd", SimDer::integer(0)},
        {"sr", SimDer::integer(0)},
    };
    Data der = SimDer::encodeDictionary(state);
    if (der.size() > kDeviceStateCapacity)
        return fail(kDKReturnInternalError);
    return MethodResult{kDKReturnSuccess, {}, std::move(der)};
}

MethodResult KeyStore::changeSecretWithEscrow(const MethodCall& call) {
    Bag* bag = resolve(call.signedScalar(0));
    if (!bag)
        return fail(kDKReturnNotFound);
    // The input is a list of exactly three buffers: escrow record, old passcode, new passcode. An
    // empty third buffer leaves the bag without a passcode.
    auto list = PackedBufferList::decode(call.structIn);
    if (!list || list->size() != 3)
        return fail(kDKReturnBadArgument);
    const Data& escrow = (*list)[0];
    const Data& oldPasscode = (*list)[1];
    // The escrow record stands in for the old passcode when none is given.
    bool authorised = oldPasscode.empty() ? !escrow.empty() : passcodeMatches(*bag, oldPasscode);
    if (!authorised)
        return fail(kDKReturnNotPermitted);
    // Unlike changeSecret() this changes the bag in place, which is possible because nothing after
    // this point can fail.
    setPasscode(*bag, (*list)[2]);
    unlocked(*bag);
    return {};
}

// Hands out whole records from the front of the queue and removes them. With room for 100 bytes
// and records of 60, 30 and 20, the first two go out as 90 bytes and the third waits, since 110
// would not fit. If even the first does not fit, the queue is left as it is and the answer is the
// same as for an empty queue.
MethodResult KeyStore::drainBackupKeys(const MethodCall& call) {
    Data out;
    while (!backupKeys_.empty() &&
           out.size() + backupKeys_.front().size() <= call.structOutCapacity) {
        out.insert(out.end(), backupKeys_.front().begin(), backupKeys_.front().end());
        backupKeys_.pop_front();
    }
    if (out.empty())
        return fail(kDKReturnNotFound);
    return MethodResult{kDKReturnSuccess, {}, std::move(out)};
}

// Merges the given entries into the bag's configuration; keys that are not mentioned keep their
// values. Nothing is stored until the whole input has passed.
MethodResult KeyStore::setConfiguration(const MethodCall& call) {
    Bag* bag = resolve(call.signedScalar(0));
    if (!bag)
        return fail(kDKReturnNotFound);
    bool valid = true;
    auto der = call.pointer(1, 2, &valid);
    if (!valid || !der)
        return fail(kDKReturnBadArgument);
    auto entries = SimDer::decodeDictionary(*der);
    if (!entries)
        return fail(kDKReturnBadArgument);
    // A copy, so that a bad value in a later key does not leave the earlier ones applied.
    Dictionary configuration = bag->configuration;
    size_t known = 0;
    for (const auto& key : kConfigurationKeys) {
        auto it = entries->find(key.key);
        if (it == entries->end())
            continue;
        ++known;
        if (key.integer) {
            auto number = SimDer::integerValue(it->second);
            if (!number)
                return fail(kDKReturnBadArgument);
            configuration[key.key] = *number;
        } else {
            if (it->second.tag != SimDer::kOctetString)
                return fail(kDKReturnBadArgument);
            configuration[key.key] = it->second.content;
        }
    }
    auto passcode = entries->find("p");
    // Comparing the counts finds unknown keys without a second loop. "gp", "mua" and "p" give
    // known 2 and withPasscode 3, equal to the 3 entries; one unknown key more makes 4 entries and
    // the call is refused. A passcode with no setting is refused as well.
    size_t withPasscode = known + (passcode != entries->end() ? 1 : 0);
    if (known == 0 || withPasscode != entries->size())
        return fail(kDKReturnBadArgument);
    // The passcode entry is optional, but when it is there it must be an octet string that matches
    // the bag.
    if (passcode != entries->end() && (passcode->second.tag != SimDer::kOctetString ||
                                       !passcodeMatches(*bag, passcode->second.content)))
        return fail(kDKReturnNotPermitted);
    bag->configuration = std::move(configuration);
    return {};
}

// Checks the first buffer of the list without unlocking. A wrong passcode counts as a failure just
// as in unlock(), but a right one leaves both the count and the lock flag untouched.
MethodResult KeyStore::verifyPassword(const MethodCall& call) {
    Bag* bag = resolve(call.signedScalar(0));
    if (!bag)
        return fail(kDKReturnNotFound);
    auto list = PackedBufferList::decode(call.structIn);
    if (!list || list->empty())
        return fail(kDKReturnBadArgument);
    if (!passcodeMatches(*bag, (*list)[0])) {
        ++bag->failedAttempts;
        return fail(kDKReturnNotPermitted);
    }
    return {};
}

MethodResult KeyStore::setBagForVolume(const MethodCall& call) {
    // The owner is 0 for the system bag or a uid, not a bag handle; the session is looked up by
    // the positive number.
    int64_t owner = int64_t(call.scalars[0]);
    Bag* bag = owner == 0
                   ? (system_ ? &*system_ : nullptr)
                   : (sessions_.count(int32_t(owner)) ? &sessions_.at(int32_t(owner)) : nullptr);
    if (!bag)
        return fail(kDKReturnNotFound);
    auto list = PackedBufferList::decode(call.structIn);
    // The list holds the 16-byte volume id and, if wanted, the bag's cookie as getCookie() returns
    // it. A cookie that is given has to match.
    if (!list || list->empty() || list->size() > 2 || (*list)[0].size() != 16)
        return fail(kDKReturnBadArgument);
    if (list->size() == 2 && !BagCrypto::equal((*list)[1], bag->cookie))
        return fail(kDKReturnNotPermitted);
    // Keyed by the id in hex, 32 characters, so that the map can be written as a dictionary.
    // Binding a volume again replaces its owner.
    volumeBindings_[hexString((*list)[0])] = owner;
    return {};
}

MethodResult KeyStore::getCookie(const MethodCall& call) {
    Bag* bag = resolve(call.signedScalar(0));
    if (!bag)
        return fail(kDKReturnNotFound);
    return MethodResult{kDKReturnSuccess, {}, bag->cookie};
}

// Derived from the device key, the bag's uuid and the class, with a label such as "wrap/<uuid in
// hex>/3". The passcode is not part of it, so changing the passcode leaves wrapped keys usable.
// Changing the form of the label would make every key wrapped so far impossible to unwrap.
Data KeyStore::wrappingKey(const Bag& bag, uint32_t keyClass) const {
    return BagCrypto::derive(deviceKey_,
                             "wrap/" + hexString(bag.uuid) + "/" + std::to_string(keyClass));
}

// Takes the full 64-bit scalar, before it is narrowed. 0x100000001 would become class 1 after
// narrowing, but here it is refused.
static bool validKeyClass(uint64_t keyClass) {
    return keyClass >= 1 && keyClass <= kMaxKeyClass;
}

// The key of (handle, class) the call names; 0, or the code it fails with.
DKReturn KeyStore::classKeyOf(const MethodCall& call, Data* key) {
    const Bag* bag = resolve(call.signedScalar(0));
    if (!bag)
        return kDKReturnNotFound;
    if (!validKeyClass(call.scalars[1]))
        return kDKReturnBadArgument;
    uint32_t keyClass = uint32_t(call.scalars[1]);
    // Only wrapping and unwrapping under this class depend on the lock flag.
    if (keyClass == kClassNeedsUnlock && bag->locked)
        return kDKReturnNotReadable;
    *key = wrappingKey(*bag, keyClass);
    return kDKReturnSuccess;
}

// Wraps the input bytes under the class key of the bag. The bag itself is not changed.
MethodResult KeyStore::wrapKey(const MethodCall& call) {
    Data key;
    if (DKReturn code = classKeyOf(call, &key); code != kDKReturnSuccess)
        return fail(code);
    auto wrapped = BagCrypto::wrap(key, call.structIn);
    if (!wrapped)
        return fail(kDKReturnBadArgument);
    MethodResult result{kDKReturnSuccess, {}, std::move(*wrapped)};
    // The class is returned only to a caller with room for it; the table asks for none, and call()
    // refuses surplus scalars.
    if (call.scalarOutCapacity > 0)
        result.scalars.push_back(uint32_t(call.scalars[1]));
    return result;
}

MethodResult KeyStore::unwrapKey(const MethodCall& call) {
    Data key;
    if (DKReturn code = classKeyOf(call, &key); code != kDKReturnSuccess)
        return fail(code);
    auto unwrapped = BagCrypto::unwrap(key, call.structIn);
    // Unwrapping under the key of another bag, class or device ends here too, since the derived
    // key is then a different one.
    if (!unwrapped)
        return fail(kDKReturnNotPermitted);
    return MethodResult{kDKReturnSuccess, {}, std::move(*unwrapped)};
}

// Registers a loaded bag as the backup bag of the system bag. The first scalar has to be 0, the
// second is the handle, the third asks for a sealed blob, and the last two give an optional secret
// that must match the bag's passcode.
MethodResult KeyStore::registerBackupBag(const MethodCall& call) {
    if (call.scalars[0] != 0)
        return fail(kDKReturnBadArgument);
    if (!system_)
        return fail(kDKReturnNotFound);
    int32_t handle = call.signedScalar(1);
    if (handle <= 0 || !loaded_.count(handle))
        return fail(kDKReturnNotFound);
    const Bag& backup = loaded_.at(handle);
    bool valid = true;
    auto secret = call.pointer(3, 4, &valid);
    if (!valid)
        return fail(kDKReturnBadArgument);
    if (secret && !passcodeMatches(backup, *secret))
        return fail(kDKReturnNotPermitted);
    // Left empty when scalar 2 is 0; the call then succeeds without output.
    Data blob;
    if (call.scalars[2] != 0) {
        auto plist = writeBinaryPropertyList(Dictionary{
            {"backup", backup.uuid}, {"system", system_->uuid}, {"cookie", backup.cookie}});
        if (!plist)
            return fail(kDKReturnInternalError);
        blob = BagCrypto::seal(deviceKey_, *plist);
    }
    // Stored as a copy, so unloading the handle later does not undo the registration. It comes
    // after the blob is built, so a failure there keeps the previous backup bag.
    backupBag_ = backup;
    return MethodResult{kDKReturnSuccess, {}, std::move(blob)};
}

MethodResult KeyStore::unregisterBackupBag(const MethodCall& call) {
    if (call.scalars[0] != 0)
        return fail(kDKReturnBadArgument);
    if (!backupBag_)
        return fail(kDKReturnNotFound);
    backupBag_.reset();
    return {};
}

// Remembers that the passcode of this bag was shown, under the bag's uuid and together with the
// mode in scalar 3. The passcode itself is not kept.
MethodResult KeyStore::stashCreate(const MethodCall& call) {
    Bag* bag = resolve(call.signedScalar(0));
    if (!bag)
        return fail(kDKReturnNotFound);
    bool valid = true;
    Data passcode = call.pointer(1, 2, &valid).value_or(Data());
    if (!valid)
        return fail(kDKReturnBadArgument);
    if (!passcodeMatches(*bag, passcode))
        return fail(kDKReturnNotPermitted);
    // There is a single stash: a new one replaces the old, whichever bag that was for, and starts
    // uncommitted.
    stash_ = Stash{bag->uuid, uint32_t(call.scalars[3]), false};
    return {};
}

MethodResult KeyStore::stashVerify(const MethodCall& call) {
    Bag* bag = resolve(call.signedScalar(0));
    if (!bag)
        return fail(kDKReturnNotFound);
    // Matched by uuid and not by handle, so a stash made through a loaded bag is still found after
    // setSystem() has installed a copy of it.
    bool present = stash_ && BagCrypto::equal(stash_->bagUuid, bag->uuid);
    return scalarResult(present ? 1 : 0);
}

MethodResult KeyStore::stashCommit(const MethodCall& call) {
    Bag* bag = resolve(call.signedScalar(0));
    if (!bag)
        return fail(kDKReturnNotFound);
    if (!stash_ || !BagCrypto::equal(stash_->bagUuid, bag->uuid))
        return fail(kDKReturnNotFound);
    // Committing again is harmless, and the flag stays until the stash is replaced, destroyed or
    // reset by restore().
    stash_->committed = true;
    return {};
}

MethodResult KeyStore::stashDestroy(const MethodCall&) {
    stash_.reset();
    return {};
}

MethodResult KeyStore::unloadSessionBags(const MethodCall& call) {
    int32_t value = call.signedScalar(0);
    // Takes a concrete session handle, -uid. The foreground handle is refused and not resolved to
    // a user.
    if (value >= 0 || value == kKeyStoreForegroundBagHandle)
        return fail(kDKReturnBadArgument);
    // Sync bags are keyed by the owner's handle and sessions by uid, so -501 removes
    // syncBags_[-501] and sessions_[501]. The sync bag goes even if the session is not there.
    syncBags_.erase(value);
    return sessions_.erase(-value) ? MethodResult{} : fail(kDKReturnNotFound);
}

MethodResult KeyStore::invalidateSyncBags(const MethodCall&) {
    syncBags_.clear();
    // Bags of the sync type may also sit under ordinary handles, through createBag() or loadBag();
    // those handles stop resolving here.
    std::erase_if(loaded_,
                  [](const auto& entry) { return entry.second.type == kKeyStoreSyncBagType; });
    return {};
}

MethodResult KeyStore::loadSyncBag(const MethodCall& call) {
    auto handle = resolvedHandle(call.signedScalar(0));
    if (!handle)
        return fail(kDKReturnNotFound);
    auto plain = BagCrypto::open(deviceKey_, call.structIn);
    if (!plain)
        return fail(kDKReturnBadArgument);
    auto value = readBinaryPropertyList(*plain);
    if (!value)
        return fail(kDKReturnBadArgument);
    auto bag = bagFromValue(*value, false);
    if (!bag || bag->type != kKeyStoreSyncBagType)
        return fail(kDKReturnBadArgument);
    // Stored under the resolved handle, so a bag loaded through the foreground handle stays with
    // that user when another comes to the front. Each owner has one sync bag, and a later load
    // replaces it.
    syncBags_[*handle] = std::move(*bag);
    return {};
}

MethodResult KeyStore::seSetSecret(const MethodCall& call) {
    Bag* bag = resolve(call.signedScalar(0));
    if (!bag)
        return fail(kDKReturnNotFound);
    if (call.structIn.empty())
        return fail(kDKReturnBadArgument);
    // A bound bag accepts only the secret it already has, so repeating the call succeeds but a
    // different secret requires unbinding first.
    if (bag->seBound && !BagCrypto::equal(bag->seSecret, call.structIn))
        return fail(kDKReturnNotPermitted);
    // Binds without touching token or slot. A bag bound only this way has no reset token to hand
    // out, see seGetResetToken().
    bag->seBound = true;
    bag->seSecret = call.structIn;
    return {};
}

MethodResult KeyStore::seUnbind(const MethodCall& call) {
    Bag* bag = resolve(call.signedScalar(0));
    if (!bag)
        return fail(kDKReturnNotFound);
    bool valid = true;
    Data passcode = call.pointer(1, 2, &valid).value_or(Data());
    if (!valid)
        return fail(kDKReturnBadArgument);
    // For a bag without a passcode this means that the buffers must be absent or empty.
    if (!passcodeMatches(*bag, passcode))
        return fail(kDKReturnNotPermitted);
    unbind(*bag);
    return {};
}

// Clears everything that belongs to the binding, including a pending recovery, so a later binding
// starts from nothing.
void KeyStore::unbind(Bag& bag) {
    bag.seBound = false;
    bag.seSecret.clear();
    bag.seResetToken.clear();
    bag.seSlot = kKeyStoreNoSecureElementSlot;
    bag.recoveryRequested = false;
}

MethodResult KeyStore::seRequestRecovery(const MethodCall& call) {
    Bag* bag = resolve(call.signedScalar(0));
    if (!bag)
        return fail(kDKReturnNotFound);
    if (!bag->seBound)
        return fail(kDKReturnNotReady);
    // Only notes the request; completeRecovery() settles it later, with or without unbinding.
    bag->recoveryRequested = true;
    return {};
}

MethodResult KeyStore::seGetResetToken(const MethodCall& call) {
    Bag* bag = resolve(call.signedScalar(0));
    if (!bag)
        return fail(kDKReturnNotFound);
    // Having no token is not an error: the call succeeds with empty output, and the caller has to
    // check the length.
    if (!bag->seBound || bag->seResetToken.size() != kResetTokenSize)
        return {};
    SimDer::Dictionary answer{
        {"sert", SimDer::octets(bag->seResetToken)},
        {"ses", SimDer::integer(int64_t(bag->seSlot))},
    };
    return MethodResult{kDKReturnSuccess, {}, SimDer::encodeDictionary(answer)};
}

MethodResult KeyStore::seSetHealthy(const MethodCall& call) {
    seHealthy_ = call.scalars[0];
    return {};
}

bool KeyStore::deviceLocked() const {
    return system_ && system_->locked;
}

// Locks or unlocks the system bag from inside the program, with no passcode involved. Without a
// system bag it does nothing and raises no event.
void KeyStore::setDeviceLocked(bool locked, KeyStoreEvents* events, bool sinceBoot) {
    if (!system_)
        return;
    // Set for the duration of this call because unlocked() reports through the member, not through
    // a parameter.
    events_ = events;
    if (locked) {
        // Reported only when the state really changes; locking a locked device raises nothing.
        if (events && !system_->locked)
            events->lockStatusChanged = true;
        system_->locked = true;
        // Puts the bag back to how it is before the first unlock, so that the next unlock reports
        // firstUnlock again.
        if (sinceBoot)
            system_->unlockedSinceBoot = false;
    } else {
        unlocked(*system_);
    }
    events_ = nullptr;
}

// Settles the requests noted by seRequestRecovery() in the system, session and loaded bags. The
// request is cleared in either case; the binding goes only when unbind is true.
void KeyStore::completeRecovery(bool unbind) {
    auto complete = [unbind](Bag& bag) {
        if (!bag.recoveryRequested)
            return;
        bag.recoveryRequested = false;
        // Qualified because the bool parameter hides the method of the same name.
        if (unbind)
            KeyStore::unbind(bag);
    };
    if (system_)
        complete(*system_);
    for (auto& entry : sessions_)
        complete(entry.second);
    for (auto& entry : loaded_)
        complete(entry.second);
}

// Takes a chunk whole or refuses it and leaves the queue unchanged. Empty chunks are refused too,
// since drainBackupKeys() reads empty output as nothing queued.
bool KeyStore::enqueueBackupKeys(const Data& records) {
    size_t queued = 0;
    for (const Data& r : backupKeys_)
        queued += r.size();
    // A chunk larger than one drain could take would stop the queue for good.
    if (records.empty() || records.size() > kKeyStoreMaxSerializedBag ||
        queued + records.size() > kMaxBackupKeyBytes)
        return false;
    backupKeys_.push_back(records);
    return true;
}

// With withRuntime false the result is what saveBag() seals; with true it also has the lock flags
// and counters for the kernel's state file. It contains the class key, verifier and secrets in the
// clear, so anything meant for display has to go through describeBag().
Value KeyStore::bagValue(const Bag& bag, bool withRuntime) {
    Dictionary d{{"uuid", bag.uuid},
                 {"type", uint64_t(bag.type)},
                 {"user", int64_t(bag.user)},
                 {"classKey", bag.classKey},
                 {"cookie", bag.cookie},
                 {"salt", bag.salt},
                 {"verifier", bag.verifier},
                 {"iterations", uint64_t(bag.iterations)},
                 {"configuration", bag.configuration},
                 {"seBound", bag.seBound},
                 {"seSecret", bag.seSecret},
                 {"seResetToken", bag.seResetToken},
                 {"seSlot", uint64_t(bag.seSlot)}};
    if (withRuntime) {
        d["locked"] = bag.locked;
        d["unlockedSinceBoot"] = bag.unlockedSinceBoot;
        d["failedAttempts"] = uint64_t(bag.failedAttempts);
        d["recoveryRequested"] = bag.recoveryRequested;
    }
    return d;
}

// Checks types and sizes before building the bag, since the input may come from a caller's blob.
// Missing lasting fields make the whole bag fail, while faulty configuration or secure element
// data is merely left out.
std::optional<KeyStore::Bag> KeyStore::bagFromValue(const Value& value, bool withRuntime) {
    auto data = [&](const char* key) -> const Data* {
        const Value* v = value.find(key);
        return v && v->isData() ? &v->asData() : nullptr;
    };
    auto integer = [&](const char* key) -> std::optional<int64_t> {
        const Value* v = value.find(key);
        return v && v->isInteger() ? std::optional<int64_t>(v->asInt()) : std::nullopt;
    };
    const Data *uuid = data("uuid"), *classKey = data("classKey"), *cookie = data("cookie");
    const Data *salt = data("salt"), *verifier = data("verifier");
    auto type = integer("type"), user = integer("user"), iterations = integer("iterations");
    // An empty verifier passes, as it stands for a bag without a passcode. The limit on iterations
    // bounds the work a loaded bag can demand at each passcode check.
    if (!uuid || uuid->size() != 16 || !classKey || classKey->size() != BagCrypto::kKeySize ||
        !cookie || cookie->size() > kKeyStoreMaxCookie || !salt || !verifier || !type || !user ||
        !iterations || *iterations < 0 || *iterations > 1000000)
        return std::nullopt;
    Bag bag;
    bag.uuid = *uuid;
    bag.type = uint32_t(*type);
    bag.user = int32_t(*user);
    bag.classKey = *classKey;
    bag.cookie = *cookie;
    bag.salt = *salt;
    bag.verifier = *verifier;
    bag.iterations = uint32_t(*iterations);
    if (const Value* c = value.find("configuration"); c && c->isDictionary())
        bag.configuration = c->asDictionary();
    const Data *seSecret = data("seSecret"), *seToken = data("seResetToken");
    auto seSlot = integer("seSlot");
    const Value* seBound = value.find("seBound");
    // A bag counts as bound only if the secret is there as well, so a bound bag read from a Value
    // has something for seSetSecret() to compare with.
    bag.seBound =
        seBound && seBound->isBool() && seBound->asBool() && seSecret && !seSecret->empty();
    if (bag.seBound) {
        bag.seSecret = *seSecret;
        // Token and slot are taken together or not at all; without them the bag is still bound but
        // has no reset token.
        if (seToken && seToken->size() == kResetTokenSize && seSlot && *seSlot >= 0 &&
            *seSlot < kKeyStoreNoSecureElementSlot) {
            bag.seResetToken = *seToken;
            bag.seSlot = uint32_t(*seSlot);
        }
    }
    // Flags that are missing count as false and a missing counter as 0. Callers that pass false
    // set the lock flags themselves where they need them.
    if (withRuntime) {
        const Value* recovery = value.find("recoveryRequested");
        bag.recoveryRequested = recovery && recovery->isBool() && recovery->asBool();
        const Value* locked = value.find("locked");
        const Value* since = value.find("unlockedSinceBoot");
        bag.locked = locked && locked->isBool() && locked->asBool();
        bag.unlockedSinceBoot = since && since->isBool() && since->asBool();
        bag.failedAttempts = uint32_t(integer("failedAttempts").value_or(0));
    }
    return bag;
}

// Gives the complete contents for the volatile state file; restore() is the counterpart and must
// know each key written here. Optional parts are left out when unset, and restore() takes their
// absence as unset.
Value KeyStore::toValue() const {
    Dictionary sessions, loaded, bindings;
    for (const auto& [uid, bag] : sessions_)
        sessions[std::to_string(uid)] = bagValue(bag, true);
    for (const auto& [handle, bag] : loaded_)
        loaded[std::to_string(handle)] = bagValue(bag, true);
    for (const auto& [volume, owner] : volumeBindings_)
        bindings[volume] = owner;
    Array backupKeys(backupKeys_.begin(), backupKeys_.end());
    Dictionary syncBags;
    for (const auto& [handle, bag] : syncBags_)
        syncBags[std::to_string(handle)] = bagValue(bag, true);
    Dictionary d{{"sessions", sessions},
                 {"loaded", loaded},
                 {"nextHandle", int64_t(nextHandle_)},
                 {"backupKeys", backupKeys},
                 {"volumeBindings", bindings},
                 {"syncBags", syncBags},
                 {"seHealthy", seHealthy_}};
    if (system_)
        d["system"] = bagValue(*system_, true);
    if (backupBag_)
        d["backupBag"] = bagValue(*backupBag_, true);
    if (stash_)
        d["stash"] = Dictionary{{"bag", stash_->bagUuid},
                                {"mode", uint64_t(stash_->mode)},
                                {"committed", stash_->committed}};
    return d;
}

// Reads a dictionary key back as a number and accepts it only if the whole text was used: "12x"
// stops after 2 of 3 characters and is refused. Empty or non-numeric text makes stol() throw,
// which is caught here.
static std::optional<int32_t> parseNumber(const std::string& text) {
    try {
        size_t used = 0;
        long value = std::stol(text, &used);
        if (used != text.size())
            return std::nullopt;
        return int32_t(value);
    } catch (...) {
        return std::nullopt;
    }
}

void KeyStore::restoreStash(const Value* value) {
    if (!value || !value->isDictionary())
        return;
    const Value* bag = value->find("bag");
    const Value* mode = value->find("mode");
    const Value* committed = value->find("committed");
    // Bag and mode are required; without them there is no stash. A missing committed flag reads as
    // false.
    if (!bag || !bag->isData() || !mode || !mode->isInteger())
        return;
    stash_ = Stash{bag->asData(), uint32_t(mode->asUInt()),
                   committed && committed->isBool() && committed->asBool()};
}

// Everything is cleared first, so the result depends on the value alone and not on what was loaded
// before. A value that is not a dictionary, as passed at a boot, leaves an empty store whose
// handles start at 1.
void KeyStore::restore(const Value& value) {
    system_.reset();
    sessions_.clear();
    loaded_.clear();
    backupKeys_.clear();
    volumeBindings_.clear();
    backupBag_.reset();
    stash_.reset();
    syncBags_.clear();
    seHealthy_ = 0;
    nextHandle_ = 1;
    if (!value.isDictionary())
        return;
    if (const Value* s = value.find("system"))
        system_ = bagFromValue(*s, true);
    if (const Value* b = value.find("backupBag"))
        backupBag_ = bagFromValue(*b, true);
    restoreStash(value.find("stash"));
    if (const Value* h = value.find("seHealthy"); h && h->isInteger())
        seHealthy_ = h->asUInt();
    auto eachBag = [&](const char* key, std::map<int32_t, Bag>& into) {
        const Value* bags = value.find(key);
        if (!bags || !bags->isDictionary())
            return;
        for (const auto& [name, bagValue] : bags->asDictionary()) {
            // An entry with a bad number or a damaged bag is skipped and the others are still
            // loaded.
            auto number = parseNumber(name);
            auto bag = bagFromValue(bagValue, true);
            if (number && bag)
                into[*number] = std::move(*bag);
        }
    };
    eachBag("sessions", sessions_);
    eachBag("loaded", loaded_);
    eachBag("syncBags", syncBags_);
    // Carrying the counter on keeps new handles from colliding with the loaded bags just restored.
    if (const Value* n = value.find("nextHandle"); n && n->isInteger() && n->asInt() > 0)
        nextHandle_ = int32_t(n->asInt());
    if (const Value* keys = value.find("backupKeys"); keys && keys->isArray())
        for (const Value& k : keys->asArray())
            if (k.isData())
                backupKeys_.push_back(k.asData());
    if (const Value* b = value.find("volumeBindings"); b && b->isDictionary())
        for (const auto& [volume, owner] : b->asDictionary())
            volumeBindings_[volume] = owner.asInt();
}

// Picks the fields that may be shown by name, so a field newly added to bagValue() stays out of
// the dump until it is listed here. Class key, cookie, salt, verifier and secure element secrets
// are left out; of the verifier only its presence is told.
static Dictionary describeBag(const Value& bag) {
    Dictionary d;
    for (const char* key : {"type", "user", "locked", "unlockedSinceBoot", "failedAttempts",
                            "configuration", "seBound", "seSlot", "recoveryRequested"})
        if (const Value* v = bag.find(key))
            d[key] = *v;
    const Value* verifier = bag.find("verifier");
    d["hasPasscode"] = verifier && verifier->isData() && !verifier->asData().empty();
    if (const Value* uuid = bag.find("uuid"); uuid && uuid->isData())
        d["uuid"] = hexString(uuid->asData());
    return d;
}

// The readable counterpart of toValue(), used for the kernel's dump. Queued backup records and
// sync bags appear as counts only, and the stash without the uuid of its bag.
Dictionary KeyStore::describe() const {
    Dictionary sessions, loaded, bindings;
    for (const auto& [uid, bag] : sessions_)
        sessions[std::to_string(uid)] = describeBag(bagValue(bag, true));
    for (const auto& [handle, bag] : loaded_)
        loaded[std::to_string(handle)] = describeBag(bagValue(bag, true));
    for (const auto& [volume, owner] : volumeBindings_)
        bindings[volume] = owner;
    Dictionary d{{"sessions", sessions},
                 {"loaded", loaded},
                 {"volumeBindings", bindings},
                 {"backupKeyRecords", uint64_t(backupKeys_.size())},
                 {"deviceLocked", deviceLocked()},
                 {"backupBagRegistered", backupBag_.has_value()},
                 {"syncBags", uint64_t(syncBags_.size())},
                 {"seHealthy", seHealthy_}};
    if (stash_)
        d["stash"] = Dictionary{{"mode", uint64_t(stash_->mode)}, {"committed", stash_->committed}};
    if (system_)
        d["system"] = describeBag(bagValue(*system_, true));
    return d;
}

} // namespace platform::simkernel
