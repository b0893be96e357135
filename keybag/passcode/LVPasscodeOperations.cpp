// Operations 1-4 and 15-21: passcode, escrow, class keys, lock state and unlock notes. The
// front has put 1-4, 15 and 17 on the passcode queue; 16 and 18-21 run on the connection's.
#include "keybag/keystore/DataProtectionBootstrap.h"
#include "keybag/lockout/LVLockModelNotes.h"
#include "keybag/passcode/LVPasscodeChange.h"
#include "keybag/service/LVOperations.h"

#include <cerrno>

namespace lockvaultd::ops {

namespace {

constexpr const char* kMigrationVolume = "/private/var";

const platform::Data* dataOrNull(const Data& data) {
    return data ? &*data : nullptr;
}

} // namespace

void changeSystemSecretfromOldSecret(const LVCaller& caller, LVSecret oldSecret, LVSecret newSecret,
                                     Data opaque, LVErrorReply reply) {
    reply(
        lv_error(lockvaultd_changepasscode(caller.persona, oldSecret.bytes, oldSecret.length,
                                           newSecret.bytes, newSecret.length, dataOrNull(opaque))));
}

void getPasscodeBlobWithReply(const LVCaller& caller, LVDataReply reply) {
    reply(lockvaultd_getpasscodeblob(caller.persona, 0), std::nullopt);
}

void changeSystemSecretWithEscrow(const LVCaller&, Data escrow, LVSecret oldSecret,
                                  LVSecret newSecret, Data opaque, bool keepState,
                                  LVErrorReply reply) {
    reply(lv_error(lockvaultd_changepasscode_escrow(
        dataOrNull(escrow), oldSecret.bytes, oldSecret.length, newSecret.bytes, newSecret.length,
        keepState, dataOrNull(opaque))));
}

void changeClassKeysGenerationWithSecret(const LVCaller& caller, LVSecret secret, int64_t option,
                                         LVErrorReply reply) {
    reply(lv_error(lockvaultd_changegeneration(caller.persona, secret.bytes, secret.length,
                                               uint32_t(option))));
}

void isKeyRollingInProgresswithreply(const LVCaller&, LVIntReply reply) {
    int32_t value = 0;
    int code = lockvaultd_iskeyrolling(&value);
    if (code != 0)
        return reply(code, lv_error(EINVAL));
    reply(value, std::nullopt);
}

void migrationWithReply(const LVCaller&, LVErrorReply reply) {
    reply(lv_error(jpk_migrate_volume(kMigrationVolume, 0)));
}

void getLockSateInfoforUser(const LVCaller& caller, int64_t uid, LVDictReply reply) {
    auto info = lockvaultd_getlockstateinfo(caller.persona, int32_t(uid));
    if (!info)
        return reply(std::nullopt, lv_error(EINVAL));
    reply(std::move(*info), std::nullopt);
}

void passcodeUnlockStartWithReply(const LVCaller&, LVErrorReply reply) {
    lv_lock_model_note_passcode_entry_began();
    reply(std::nullopt);
}

void passcodeUnlockSuccessWithReply(const LVCaller&, LVErrorReply reply) {
    lv_lock_model_note_unlock_succeeded();
    reply(std::nullopt);
}

void passcodeUnlockFailedWithReply(const LVCaller&, LVErrorReply reply) {
    lv_lock_model_note_unlock_failed();
    reply(std::nullopt);
}

void getDeviceLockState(const LVCaller& caller, int64_t uid, bool extended, LVIntReply reply) {
    uint32_t state = 0;
    if (!lockvaultd_getDeviceLockState(caller.persona, int32_t(uid), extended, &state))
        return reply(0, lv_error(EINVAL));
    reply(int64_t(state), std::nullopt);
}

} // namespace lockvaultd::ops
