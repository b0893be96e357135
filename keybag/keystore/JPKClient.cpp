#include "keybag/keystore/JPKClient.h"

#include "keybag/keystore/DER.h"
#include "keybag/keystore/PackedBufferList.h"
#include "keybag/keystore/WipedBuffer.h"
#include "platform/dispatch/Queue.h"
#include "platform/log/Format.h"
#include "platform/log/SystemLog.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <syslog.h>
#include <vector>

namespace lockvaultd {

namespace {

// The key store's external methods, by number.
enum JPKMethod : uint32_t {
    kMethodOpen = 0,
    kMethodCreateBag = 2,
    kMethodSaveBag = 3,
    kMethodUnloadBag = 4,
    kMethodSetSystem = 5,
    kMethodLoadBag = 6,
    kMethodGetLockState = 7,
    kMethodUnlockDevice = 9,
    kMethodWrapKey = 10,
    kMethodUnwrapKey = 11,
    kMethodGetBagHandle = 14,
    kMethodChangeSecret = 15,
    kMethodGetDeviceState = 17,
    kMethodChangeSecretWithEscrow = 18,
    kMethodDrainBackupKeys = 20,
    kMethodRegisterBackupBag = 21,
    kMethodUnregisterBackupBag = 22,
    kMethodSetConfiguration = 30,
    kMethodStashCreate = 33,
    kMethodStashVerify = 34,
    kMethodGetExtendedDeviceState = 35,
    kMethodStashCommit = 36,
    kMethodStashDestroy = 37,
    kMethodVerifyPassword = 42,
    kMethodUnloadSessionBags = 55,
    kMethodSetKeybagForVolume = 65,
    kMethodInvalidateSyncBags = 66,
    kMethodLoadSyncBag = 67,
    kMethodGetKeybagCookie = 68,
    kMethodSESetSecret = 69,
    kMethodSEUnbind = 70,
    kMethodSERequestRecovery = 71,
    kMethodSEGetResetToken = 72,
    kMethodSESetHealthy = 73,
};

// Output capacities the client offers.
constexpr size_t kBagCapacity = 32768;
constexpr size_t kDERAnswerCapacity = 4096;
constexpr size_t kCookieCapacity = 34;
constexpr uint32_t kNoSecureElementSlot = 255;
constexpr auto kServiceWait = std::chrono::seconds(30);
constexpr DKConnect kTestingConnection = 1;

std::atomic<DKConnect> gConnection{0};
std::mutex gCallMutex;
std::shared_ptr<JPKCallMethod> gTestingCall;

// Signed 32-bit arguments are sign-extended, unsigned ones and addresses zero-extended.
uint64_t sx(int32_t v) {
    return uint64_t(int64_t(v));
}
uint64_t zx(uint32_t v) {
    return uint64_t(v);
}
uint64_t address(const void* p) {
    return uint64_t(reinterpret_cast<uintptr_t>(p));
}

std::shared_ptr<JPKCallMethod> testingCall() {
    std::lock_guard<std::mutex> lock(gCallMutex);
    return gTestingCall;
}

// One external method; a structure output is offered `capacity` bytes and copied into `out`.
struct Call {
    uint32_t selector;
    std::vector<uint64_t> scalars;
    const void* structIn = nullptr;
    size_t structInSize = 0;
    uint32_t scalarOutCount = 0;
    size_t capacity = 0;
};

DKReturn invoke(DKConnect connection, const Call& call, uint64_t* scalarOut, void* structOut,
                size_t* structOutSize) {
    uint32_t outCount = call.scalarOutCount;
    if (auto hook = testingCall())
        return (*hook)(call.selector, call.scalars.data(), uint32_t(call.scalars.size()),
                       call.structIn, call.structInSize, scalarOut, &outCount, structOut,
                       structOutSize);
    return DKConnectCallMethod(connection, call.selector, call.scalars.data(),
                               uint32_t(call.scalars.size()), call.structIn, call.structInSize,
                               scalarOut, &outCount, structOut, structOutSize);
}

// Scalars only.
DKReturn callScalars(const Call& call, uint64_t* scalarOut = nullptr) {
    DKConnect connection = jpk_client_connection();
    if (!connection)
        return kJPKNoConnection;
    size_t none = 0;
    return invoke(connection, call, scalarOut, nullptr, &none);
}

// With a structure output offered on the stack and copied into `answer` on success.
template <size_t Capacity>
DKReturn callWithAnswer(const Call& call, WipedBuffer* answer, uint64_t* scalarOut = nullptr) {
    DKConnect connection = jpk_client_connection();
    if (!connection)
        return kJPKNoConnection;
    std::array<uint8_t, Capacity> buffer{};
    size_t size = buffer.size();
    DKReturn result = invoke(connection, call, scalarOut, buffer.data(), &size);
    if (result == 0) {
        size = std::min(size, buffer.size());
        WipedBuffer copy(buffer.data(), size);
        if (copy.size() != size)
            result = kJPKNoMemory;
        else
            *answer = std::move(copy);
    }
    wipeMemory(buffer.data(), buffer.size());
    return result;
}

template <size_t Capacity> DKReturn callForData(const Call& call, platform::Data* out) {
    WipedBuffer answer;
    DKReturn result = callWithAnswer<Capacity>(call, &answer);
    if (result == 0)
        out->assign(answer.data(), answer.data() + answer.size());
    return result;
}

DKReturn decodeDeviceState(const WipedBuffer& answer, JPKDeviceState* state) {
    std::memset(state, 0, sizeof(*state));
    der_find_many_entry entries[] = {
        {kDERKey_ss, nullptr},   {kDERKey_sls, nullptr},  {kDERKey_sb, nullptr},
        {kDERKey_sfa, nullptr},  {kDERKey_sgs, nullptr},  {kDERKey_sas, nullptr},
        {kDERKey_sgpe, nullptr}, {kDERKey_srcd, nullptr}, {kDERKey_sr, nullptr},
    };
    der_find_many_context context{std::size(entries), 0, false, entries};
    der_dict_find_many(&context, answer.data(), answer.end());
    auto value = [&](size_t i) {
        return entries[i].value ? der_decode_integer(entries[i].value, answer.end()) : 0;
    };
    state->ss = uint32_t(value(0));
    state->sls = uint32_t(value(1));
    state->sb = uint64_t(value(2));
    state->sfa = uint32_t(value(3));
    state->sgs = uint32_t(value(4));
    state->sas = uint8_t(value(5));
    state->sgpe = uint8_t(value(6));
    state->srcd = uint64_t(value(7));
    state->sr = uint64_t(value(8));
    return 0;
}

DKReturn deviceState(uint32_t selector, int32_t handle, JPKDeviceState* state) {
    if (!state)
        return kJPKBadArgument;
    WipedBuffer answer;
    DKReturn result = callWithAnswer<kDERAnswerCapacity>({selector, {sx(handle)}}, &answer);
    if (result != 0)
        return result;
    return decodeDeviceState(answer, state);
}

DKConnect openOn(DKObject service) {
    DKConnect connection = 0;
    if (service && DKServiceOpen(service, 0, &connection) != 0)
        connection = 0;
    DKObjectRelease(service);
    return connection;
}

struct ConfigurationKey {
    const char* name;
    const uint8_t* key;
    bool isData;
};

constexpr ConfigurationKey kConfigurationKeys[] = {
    {"GracePeriod", kDERKey_gp, false},        {"BackOffDelay", kDERKey_bd, false},
    {"MaxUnlockAttempts", kDERKey_mua, false}, {"EscrowPasscodePeriod", kDERKey_epp, false},
    {"EscrowTokenPeriod", kDERKey_etp, false}, {"UserUUID", kDERKey_uuuid, true},
};

int addConfigurationValue(der_dict_builder* builder, const ConfigurationKey& row,
                          const platform::Value& value) {
    if (row.isData)
        return value.isData() ? der_dict_builder_add_data(builder, row.key, value.asData().data(),
                                                          value.asData().size())
                              : -1;
    if (value.isBool())
        return der_dict_builder_add_bool(builder, row.key, value.asBool());
    if (value.isInteger() || value.isDouble())
        return der_dict_builder_add_int64(builder, row.key, value.asInt());
    return -1;
}

} // namespace

// ---- Connection --------------------------------------------------------------------------

DKConnect jpk_open_service(const char* path, const char* name) {
    uint32_t master = 0;
    DKMasterPort(kDKMasterPortDefault, &master);
    DKConnect connection = openOn(DKRegistryEntryFromPath(master, path));
    if (!connection)
        connection = openOn(DKServiceGetMatchingService(master, name));
    if (!connection)
        connection = openOn(DKServiceWaitForMatchingService(name, kServiceWait));
    if (!connection)
        return 0;
    uint32_t outCount = 0;
    size_t outSize = 0;
    if (DKConnectCallMethod(connection, kMethodOpen, nullptr, 0, nullptr, 0, nullptr, &outCount,
                            nullptr, &outSize) != 0) {
        DKServiceClose(connection);
        return 0;
    }
    return connection;
}

DKConnect jpk_client_connection() {
    if (testingCall())
        return kTestingConnection;
    static std::once_flag once;
    static std::shared_ptr<platform::dispatch::Queue> queue;
    std::call_once(once, [] { queue = platform::dispatch::Queue::serial("jpk-client-queue"); });
    queue->sync([] {
        if (gConnection.load() == 0)
            gConnection.store(jpk_open_service(kJPKServicePath, kJPKServiceName));
    });
    DKConnect connection = gConnection.load();
    if (!connection)
        platform::log::syslogLine(
            LOG_ERR, platform::log::format("failed to open connection to %s\n", kJPKServiceName));
    return connection;
}

DKReturn jpk_register_notification_port(const platform::simkernel::NotificationPort& port,
                                        uint32_t reference) {
    DKConnect connection = jpk_client_connection();
    if (!connection)
        return kJPKNoConnection;
    return DKConnectSetNotificationPort(connection, 0, port, reference);
}

void jpk_set_call_method_for_testing(JPKCallMethod call) {
    std::lock_guard<std::mutex> lock(gCallMutex);
    gTestingCall = call ? std::make_shared<JPKCallMethod>(std::move(call)) : nullptr;
}

void jpk_reset_connection_for_testing() {
    DKConnect old = gConnection.exchange(0);
    if (old)
        DKServiceClose(old);
}

// ---- Bags --------------------------------------------------------------------------------

DKReturn jpk_create_bag_ext(const void* passcode, int32_t length, uint32_t type, int32_t user,
                            int32_t* handle) {
    if (!handle)
        return kJPKBadArgument;
    uint64_t out[1] = {0};
    DKReturn result = callScalars(
        {kMethodCreateBag, {zx(type), sx(user), address(passcode), sx(length)}, nullptr, 0, 1},
        out);
    if (result == 0)
        *handle = int32_t(out[0]);
    return result;
}

DKReturn jpk_create_bag(const void* passcode, int32_t length, uint32_t type, int32_t* handle) {
    return jpk_create_bag_ext(passcode, length, type, -1, handle);
}

DKReturn jpk_create_sync_bag(const void* passcode, int32_t length, int32_t user, int32_t* handle) {
    return jpk_create_bag_ext(passcode, length, kJPKSyncBagType, user, handle);
}

DKReturn jpk_save_bag(int32_t handle, platform::Data* bytes) {
    if (!bytes)
        return kJPKBadArgument;
    return callForData<kBagCapacity>({kMethodSaveBag, {sx(handle)}}, bytes);
}

DKReturn jpk_unload_bag(int32_t handle) {
    return callScalars({kMethodUnloadBag, {sx(handle)}});
}

DKReturn jpk_set_system_with_passcode(int32_t handle, int32_t user, const void* passcode,
                                      int32_t length) {
    return callScalars({kMethodSetSystem, {sx(handle), sx(user), address(passcode), sx(length)}});
}

DKReturn jpk_set_system(int32_t handle, int32_t user) {
    return jpk_set_system_with_passcode(handle, user, nullptr, 0);
}

DKReturn jpk_load_bag(const void* bytes, size_t length, int32_t* handle) {
    if (!bytes || !handle)
        return kJPKBadArgument;
    uint64_t out[1] = {0};
    DKReturn result = callScalars({kMethodLoadBag, {}, bytes, length, 1}, out);
    if (result == 0)
        *handle = int32_t(out[0]);
    return result;
}

DKReturn jpk_get_lock_state(int32_t handle, uint32_t* state) {
    if (!state)
        return kJPKBadArgument;
    uint64_t out[1] = {0};
    DKReturn result = callScalars({kMethodGetLockState, {sx(handle)}, nullptr, 0, 1}, out);
    if (result == 0)
        *state = uint32_t(out[0]);
    return result;
}

DKReturn jpk_unlock_device(int32_t handle, const void* passcode, int32_t length) {
    return callScalars({kMethodUnlockDevice, {sx(handle), address(passcode), sx(length)}});
}

static DKReturn wrapCall(uint32_t selector, const void* in, size_t inLength, uint32_t keyClass,
                         int32_t handle, void* out, size_t* outLength, uint32_t* classOut) {
    if (!in || !out || !outLength)
        return kJPKBadArgument;
    DKConnect connection = jpk_client_connection();
    if (!connection)
        return kJPKNoConnection;
    uint64_t scalar[1] = {0};
    size_t size = *outLength;
    Call call{selector, {sx(handle), zx(keyClass)}, in, inLength, classOut ? 1u : 0u};
    DKReturn result = invoke(connection, call, scalar, out, &size);
    if (result != 0)
        return result;
    *outLength = size;
    if (classOut)
        *classOut = uint32_t(scalar[0]);
    return 0;
}

DKReturn jpk_wrap_key(const void* key, size_t keyLength, uint32_t keyClass, int32_t handle,
                      void* out, size_t* outLength, uint32_t* classOut) {
    return wrapCall(kMethodWrapKey, key, keyLength, keyClass, handle, out, outLength, classOut);
}

DKReturn jpk_unwrap_key(const void* wrapped, size_t length, uint32_t keyClass, int32_t handle,
                        void* out, size_t* outLength) {
    return wrapCall(kMethodUnwrapKey, wrapped, length, keyClass, handle, out, outLength, nullptr);
}

DKReturn jpk_get_bag_handle(int32_t selector, int32_t* handle) {
    if (!handle)
        return kJPKBadArgument;
    uint64_t out[1] = {0};
    Call call{kMethodGetBagHandle, {}, nullptr, 0, 1};
    if (selector != 0)
        call.scalars.push_back(sx(selector));
    DKReturn result = callScalars(call, out);
    if (result == 0)
        *handle = int32_t(out[0]);
    return result;
}

// ---- Secrets -----------------------------------------------------------------------------

DKReturn jpk_change_secret_se(int32_t handle, const void* oldPasscode, int32_t oldLength,
                              const void* newPasscode, int32_t newLength, const void* se1,
                              int32_t se1Length, const void* se2, int32_t se2Length, uint32_t slot,
                              uint32_t option, uint64_t* result) {
    uint64_t out[1] = {0};
    Call call{kMethodChangeSecret,
              {sx(handle), zx(option), zx(slot), address(oldPasscode), sx(oldLength),
               address(newPasscode), sx(newLength), address(se1), sx(se1Length), address(se2),
               sx(se2Length)},
              nullptr,
              0,
              1};
    DKReturn code = callScalars(call, out);
    if (code == 0 && result)
        *result = out[0];
    return code;
}

DKReturn jpk_change_secret(int32_t handle, const void* oldPasscode, int32_t oldLength,
                           const void* newPasscode, int32_t newLength, uint32_t option,
                           uint64_t* result) {
    return jpk_change_secret_se(handle, oldPasscode, oldLength, newPasscode, newLength, nullptr, 0,
                                nullptr, 0, kNoSecureElementSlot, option, result);
}

DKReturn jpk_get_device_state(int32_t handle, JPKDeviceState* state) {
    return deviceState(kMethodGetDeviceState, handle, state);
}

DKReturn jpk_get_extended_device_state(int32_t handle, JPKDeviceState* state) {
    return deviceState(kMethodGetExtendedDeviceState, handle, state);
}

DKReturn jpk_change_secret_with_escrow(int32_t handle, const void* escrow, size_t escrowLength,
                                       const void* oldPasscode, size_t oldLength,
                                       const void* newPasscode, size_t newLength) {
    WipedBuffer list;
    if (!jpk_pack_buffers(
            {{escrow, escrowLength}, {oldPasscode, oldLength}, {newPasscode, newLength}}, &list))
        return kJPKNoMemory;
    return callScalars({kMethodChangeSecretWithEscrow, {sx(handle)}, list.data(), list.size()});
}

DKReturn jpk_verify_password(int32_t handle, const void* passcode, size_t length, const void* extra,
                             size_t extraLength) {
    static const char kEmpty[] = "";
    WipedBuffer list;
    if (!jpk_pack_buffers({{passcode ? passcode : kEmpty, passcode ? length : 0},
                           {extra ? extra : kEmpty, extra ? extraLength : 0}},
                          &list))
        return kJPKNoMemory;
    return callScalars({kMethodVerifyPassword, {sx(handle)}, list.data(), list.size()});
}

// ---- Backup bag and stash ----------------------------------------------------------------

DKReturn jpk_drain_backup_keys(int32_t handle, platform::Data* records) {
    if (!records)
        return kJPKBadArgument;
    platform::Data answer;
    DKReturn result = callForData<kBagCapacity>({kMethodDrainBackupKeys, {sx(handle)}}, &answer);
    if (result != 0)
        return result;
    if (answer.empty())
        return kJPKNotFound;
    *records = std::move(answer);
    return 0;
}

DKReturn jpk_register_backup_bag(uint32_t target, int32_t bag, uint64_t a, int32_t b,
                                 platform::Data* blob) {
    Call call{kMethodRegisterBackupBag, {zx(target), sx(bag), blob ? 1u : 0u, a, sx(b)}};
    if (!blob)
        return callScalars(call);
    return callForData<kBagCapacity>(call, blob);
}

DKReturn jpk_unregister_backup_bag(uint32_t target) {
    return callScalars({kMethodUnregisterBackupBag, {zx(target)}});
}

DKReturn jpk_set_configuration(int32_t handle, const void* passcode, size_t length,
                               const platform::Dictionary& configuration) {
    der_dict_builder builder;
    for (const auto& row : kConfigurationKeys) {
        auto it = configuration.find(row.name);
        if (it != configuration.end() && addConfigurationValue(&builder, row, it->second) != 0)
            return kJPKBadArgument;
    }
    if (der_dict_builder_is_empty(&builder))
        return kJPKBadArgument;
    if (passcode && der_dict_builder_add_data(&builder, kDERKey_p, passcode, length) != 0)
        return kJPKBadArgument;
    WipedBuffer encoded;
    if (der_dict_builder_encode(&builder, &encoded) != 0)
        return kJPKBadArgument;
    return callScalars(
        {kMethodSetConfiguration, {sx(handle), address(encoded.data()), uint64_t(encoded.size())}});
}

DKReturn jpk_stash_create(int32_t handle, const void* passcode, uint32_t length, uint32_t mode) {
    return callScalars({kMethodStashCreate, {sx(handle), address(passcode), zx(length), zx(mode)}});
}

DKReturn jpk_stash_verify_with_mode(int32_t handle, uint32_t mode, bool* flag) {
    if (flag)
        *flag = false;
    uint64_t out[1] = {0};
    DKReturn result = callScalars({kMethodStashVerify, {sx(handle), zx(mode)}, nullptr, 0, 1}, out);
    if (result == 0 && flag)
        *flag = out[0] != 0;
    return result;
}

DKReturn jpk_stash_verify(int32_t handle, bool* flag) {
    return jpk_stash_verify_with_mode(handle, 1, flag);
}

DKReturn jpk_stash_commit(int32_t handle) {
    return callScalars({kMethodStashCommit, {sx(handle)}});
}

DKReturn jpk_stash_destroy() {
    return callScalars({kMethodStashDestroy, {}});
}

// ---- Sessions and volumes ----------------------------------------------------------------

DKReturn jpk_unload_session_bags(int32_t value) {
    return callScalars({kMethodUnloadSessionBags, {sx(value)}});
}

DKReturn jpk_set_keybag_for_volume_with_cookie(int32_t owner, const uint8_t volumeUuid[16],
                                               uint32_t flags, const void* cookie,
                                               size_t cookieLength) {
    if (!volumeUuid)
        return kJPKBadArgument;
    WipedBuffer list;
    if (!jpk_pack_buffers({{volumeUuid, 16}, {cookie, cookieLength}}, &list))
        return kJPKNoMemory;
    return callScalars(
        {kMethodSetKeybagForVolume, {sx(owner), zx(flags)}, list.data(), list.size()});
}

DKReturn jpk_invalidate_sync_bags() {
    return callScalars({kMethodInvalidateSyncBags, {}});
}

DKReturn jpk_load_sync_bag(const void* bytes, size_t length, uint64_t b, uint64_t c,
                           int32_t handle) {
    if (!bytes)
        return kJPKBadArgument;
    return callScalars({kMethodLoadSyncBag, {sx(handle), b, c}, bytes, length});
}

DKReturn jpk_get_keybag_cookie(int32_t handle, platform::Data* cookie) {
    if (!cookie)
        return kJPKBadArgument;
    return callForData<kCookieCapacity>({kMethodGetKeybagCookie, {sx(handle)}}, cookie);
}

// ---- Secure element ----------------------------------------------------------------------

DKReturn jpk_se_set_secret(int32_t handle, const void* secret, size_t length) {
    return callScalars({kMethodSESetSecret, {sx(handle)}, secret, secret ? length : 0});
}

DKReturn jpk_se_unbind(int32_t handle, const void* passcode, int32_t length) {
    return callScalars({kMethodSEUnbind, {sx(handle), address(passcode), sx(length)}});
}

DKReturn jpk_se_request_recovery(int32_t handle) {
    return callScalars({kMethodSERequestRecovery, {sx(handle)}});
}

DKReturn jpk_se_get_reset_token(int32_t handle, platform::Data* token, uint8_t* slot) {
    WipedBuffer answer;
    DKReturn result =
        callWithAnswer<kDERAnswerCapacity>({kMethodSEGetResetToken, {sx(handle)}}, &answer);
    if (result != 0 || answer.empty())
        return result;
    const uint8_t* content = nullptr;
    size_t length = 0;
    if (!der_dict_find_data(kDERKey_sert, &content, &length, answer.data(), answer.end()) ||
        length != 16)
        return 0; // no usable token: success without one
    if (token)
        token->assign(content, content + length);
    int64_t value = 0;
    if (slot && der_dict_find_integer(kDERKey_ses, &value, answer.data(), answer.end()) &&
        value >= 0 && value < 256)
        *slot = uint8_t(value);
    return 0;
}

DKReturn jpk_se_set_healthy(uint64_t value) {
    return callScalars({kMethodSESetHealthy, {value}});
}

} // namespace lockvaultd
