#pragma once

#include "platform/foundation/Value.h"
#include "platform/simkernel/KernelClient.h"

#include <cstddef>
#include <cstdint>
#include <functional>

// The daemon's one way to the kernel key store: a shared connection to its user client and
// one function per external method. Every function answers a driver return code (0 is
// success) and writes its outputs only on success.
namespace lockvaultd {

// The client's own codes.
inline constexpr DKReturn kJPKNoConnection = 0xe00002bc;
inline constexpr DKReturn kJPKBadArgument = 0xe00002c2;
inline constexpr DKReturn kJPKNoMemory = 0xe00002bd;
inline constexpr DKReturn kJPKNotFound = 0xe00002f0;

inline constexpr const char* kJPKServicePath = "DKService:/DKResources/VelbinKeyStore";
inline constexpr const char* kJPKServiceName = "VelbinKeyStore";

inline constexpr int32_t kJPKSystemBagHandle = 0;
inline constexpr uint32_t kJPKSyncBagType = 0x8000002;

// Bits of the lock state word (method 7).
inline constexpr uint32_t kJPKLockStateNoPasscode = 0x2;
inline constexpr uint32_t kJPKLockStateUnlockedSinceBoot = 0x4;
inline constexpr uint32_t kJPKLockStateSEBound = 0x2000;

// Each field is the integer of the DER key of the same name, 0 when absent.
#pragma pack(push, 1)
struct JPKDeviceState {
    uint32_t ss;
    uint32_t sls;
    uint64_t sb;
    uint32_t sfa;
    uint32_t sgs;
    uint8_t sas;
    uint8_t sgpe;
    uint64_t srcd;
    uint64_t sr;
};
#pragma pack(pop)
static_assert(sizeof(JPKDeviceState) == 42);

// ---- Connection --------------------------------------------------------------------------

// The shared connection, opened on first use on "jpk-client-queue"; 0 when it cannot be.
DKConnect jpk_client_connection();
// Opens a user client of the registry path, else of the first service of the class, else
// waits up to 30 seconds for the class to be published; then checks it with method 0.
DKConnect jpk_open_service(const char* path, const char* name);

// Points the key store's messages of `reference` (42, 43) at the daemon's port.
DKReturn jpk_register_notification_port(const platform::simkernel::NotificationPort& port,
                                        uint32_t reference);

// Replaces the kernel's external-method call for this process (tests); the connection then
// counts as open. An empty function restores the kernel.
using JPKCallMethod =
    std::function<DKReturn(uint32_t selector, const uint64_t* scalarIn, uint32_t scalarInCount,
                           const void* structIn, size_t structInSize, uint64_t* scalarOut,
                           uint32_t* scalarOutCount, void* structOut, size_t* structOutSize)>;
void jpk_set_call_method_for_testing(JPKCallMethod call);
// Closes the shared connection, so the next call opens one anew (tests start a kernel each).
void jpk_reset_connection_for_testing();

// ---- Operations (method numbers in JPKClient.cpp) ------------------------------------------

DKReturn jpk_create_bag_ext(const void* passcode, int32_t length, uint32_t type, int32_t user,
                            int32_t* handle);
DKReturn jpk_create_bag(const void* passcode, int32_t length, uint32_t type, int32_t* handle);
DKReturn jpk_create_sync_bag(const void* passcode, int32_t length, int32_t user, int32_t* handle);
DKReturn jpk_save_bag(int32_t handle, platform::Data* bytes);
DKReturn jpk_unload_bag(int32_t handle);
DKReturn jpk_set_system_with_passcode(int32_t handle, int32_t user, const void* passcode,
                                      int32_t length);
DKReturn jpk_set_system(int32_t handle, int32_t user);
DKReturn jpk_load_bag(const void* bytes, size_t length, int32_t* handle);
DKReturn jpk_get_lock_state(int32_t handle, uint32_t* state);
DKReturn jpk_unlock_device(int32_t handle, const void* passcode, int32_t length);
// Wrapped or unwrapped key into the caller's buffer: *outLength is its capacity on entry and
// the returned length on exit.
DKReturn jpk_wrap_key(const void* key, size_t keyLength, uint32_t keyClass, int32_t handle,
                      void* out, size_t* outLength, uint32_t* classOut);
DKReturn jpk_unwrap_key(const void* wrapped, size_t length, uint32_t keyClass, int32_t handle,
                        void* out, size_t* outLength);
DKReturn jpk_get_bag_handle(int32_t selector, int32_t* handle);
DKReturn jpk_change_secret_se(int32_t handle, const void* oldPasscode, int32_t oldLength,
                              const void* newPasscode, int32_t newLength, const void* se1,
                              int32_t se1Length, const void* se2, int32_t se2Length, uint32_t slot,
                              uint32_t option, uint64_t* result);
DKReturn jpk_change_secret(int32_t handle, const void* oldPasscode, int32_t oldLength,
                           const void* newPasscode, int32_t newLength, uint32_t option,
                           uint64_t* result);
DKReturn jpk_get_device_state(int32_t handle, JPKDeviceState* state);
DKReturn jpk_get_extended_device_state(int32_t handle, JPKDeviceState* state);
DKReturn jpk_change_secret_with_escrow(int32_t handle, const void* escrow, size_t escrowLength,
                                       const void* oldPasscode, size_t oldLength,
                                       const void* newPasscode, size_t newLength);
DKReturn jpk_drain_backup_keys(int32_t handle, platform::Data* records);
DKReturn jpk_register_backup_bag(uint32_t target, int32_t bag, uint64_t a, int32_t b,
                                 platform::Data* blob);
DKReturn jpk_unregister_backup_bag(uint32_t target);
// "GracePeriod", "BackOffDelay", "MaxUnlockAttempts", "EscrowPasscodePeriod",
// "EscrowTokenPeriod" (numbers) and "UserUUID" (data), as DER with the passcode as `p`.
DKReturn jpk_set_configuration(int32_t handle, const void* passcode, size_t length,
                               const platform::Dictionary& configuration);
DKReturn jpk_stash_create(int32_t handle, const void* passcode, uint32_t length, uint32_t mode);
DKReturn jpk_stash_verify_with_mode(int32_t handle, uint32_t mode, bool* flag);
DKReturn jpk_stash_verify(int32_t handle, bool* flag);
DKReturn jpk_stash_commit(int32_t handle);
DKReturn jpk_stash_destroy();
DKReturn jpk_verify_password(int32_t handle, const void* passcode, size_t length, const void* extra,
                             size_t extraLength);
DKReturn jpk_unload_session_bags(int32_t value);
DKReturn jpk_set_keybag_for_volume_with_cookie(int32_t owner, const uint8_t volumeUuid[16],
                                               uint32_t flags, const void* cookie,
                                               size_t cookieLength);
DKReturn jpk_invalidate_sync_bags();
DKReturn jpk_load_sync_bag(const void* bytes, size_t length, uint64_t b, uint64_t c,
                           int32_t handle);
DKReturn jpk_get_keybag_cookie(int32_t handle, platform::Data* cookie);
DKReturn jpk_se_set_secret(int32_t handle, const void* secret, size_t length);
DKReturn jpk_se_unbind(int32_t handle, const void* passcode, int32_t length);
DKReturn jpk_se_request_recovery(int32_t handle);
// The 16-byte reset token (left empty when the answer has none of that size) and the slot
// (stored only when below 256).
DKReturn jpk_se_get_reset_token(int32_t handle, platform::Data* token, uint8_t* slot);
DKReturn jpk_se_set_healthy(uint64_t value);

} // namespace lockvaultd
