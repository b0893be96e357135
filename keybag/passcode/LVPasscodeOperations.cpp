// Operations 1-4 and 15-21: passcode, escrow, class keys, lock state and unlock notes. The
// front has put 1-4, 15 and 17 on the passcode queue; 16 and 18-21 run on the connection's.
#include "keybag/keystore/DataProtectionBootstrap.h"
#include "keybag/lockout/LVLockModelNotes.h"
#include "keybag/passcode/LVPasscodeChange.h"
#include "keybag/service/LVOperations.h"

#include <cerrno>

namespace lockvaultd::ops {

namespace {

using platform::Value;

// Argument positions in the selectors.
constexpr size_t kChangeOpaqueArgument = 4;
constexpr size_t kEscrowArgument = 0;
constexpr size_t kEscrowOpaqueArgument = 5;
constexpr size_t kEscrowKeepStateArgument = 6;
constexpr size_t kGenerationOptionArgument = 2;
constexpr size_t kUserArgument = 0;
constexpr size_t kExtendedArgument = 1;

constexpr const char* kMigrationVolume = "/private/var";

const platform::Data* dataArgument(const LVOperationRequest& request, size_t index) {
    const platform::Array& args = request.arguments;
    return index < args.size() && args[index].isData() ? &args[index].asData() : nullptr;
}

int64_t integerArgument(const LVOperationRequest& request, size_t index) {
    const platform::Array& args = request.arguments;
    return index < args.size() && args[index].isInteger() ? args[index].asInt() : 0;
}

bool boolArgument(const LVOperationRequest& request, size_t index) {
    const platform::Array& args = request.arguments;
    return index < args.size() && args[index].isBool() && args[index].asBool();
}

void replyCode(const LVOperationDone& done, int code) {
    done({{}, code});
}

} // namespace

void changeSystemSecretfromOldSecret(const LVOperationRequest& request, LVOperationDone done) {
    const LVSecret& oldSecret = request.oldSecret;
    const LVSecret& newSecret = request.newSecret;
    replyCode(done, lockvaultd_changepasscode(request.caller.persona, oldSecret.bytes,
                                              oldSecret.length, newSecret.bytes, newSecret.length,
                                              dataArgument(request, kChangeOpaqueArgument)));
}

void getPasscodeBlobWithReply(const LVOperationRequest& request, LVOperationDone done) {
    auto blob = lockvaultd_getpasscodeblob(request.caller.persona, 0);
    done({{blob ? Value(std::move(*blob)) : Value()}, 0});
}

void changeSystemSecretWithEscrow(const LVOperationRequest& request, LVOperationDone done) {
    const LVSecret& oldSecret = request.oldSecret;
    const LVSecret& newSecret = request.newSecret;
    replyCode(done, lockvaultd_changepasscode_escrow(
                        dataArgument(request, kEscrowArgument), oldSecret.bytes, oldSecret.length,
                        newSecret.bytes, newSecret.length,
                        boolArgument(request, kEscrowKeepStateArgument),
                        dataArgument(request, kEscrowOpaqueArgument)));
}

void changeClassKeysGenerationWithSecret(const LVOperationRequest& request, LVOperationDone done) {
    const LVSecret& secret = request.oldSecret;
    auto option = uint32_t(integerArgument(request, kGenerationOptionArgument));
    replyCode(done, lockvaultd_changegeneration(request.caller.persona, secret.bytes, secret.length,
                                                option));
}

void isKeyRollingInProgresswithreply(const LVOperationRequest&, LVOperationDone done) {
    int32_t value = 0;
    int code = lockvaultd_iskeyrolling(&value);
    if (code != 0) {
        done({{Value(code)}, EINVAL});
        return;
    }
    done({{Value(value)}, 0});
}

void migrationWithReply(const LVOperationRequest&, LVOperationDone done) {
    replyCode(done, jpk_migrate_volume(kMigrationVolume, 0));
}

void getLockSateInfoforUser(const LVOperationRequest& request, LVOperationDone done) {
    auto uid = int32_t(integerArgument(request, kUserArgument));
    auto info = lockvaultd_getlockstateinfo(request.caller.persona, uid);
    if (!info) {
        done({{Value()}, EINVAL});
        return;
    }
    done({{Value(std::move(*info))}, 0});
}

void passcodeUnlockStartWithReply(const LVOperationRequest&, LVOperationDone done) {
    lv_lock_model_note_passcode_entry_began();
    replyCode(done, 0);
}

void passcodeUnlockSuccessWithReply(const LVOperationRequest&, LVOperationDone done) {
    lv_lock_model_note_unlock_succeeded();
    replyCode(done, 0);
}

void passcodeUnlockFailedWithReply(const LVOperationRequest&, LVOperationDone done) {
    lv_lock_model_note_unlock_failed();
    replyCode(done, 0);
}

void getDeviceLockState(const LVOperationRequest& request, LVOperationDone done) {
    auto uid = int32_t(integerArgument(request, kUserArgument));
    uint32_t state = 0;
    if (!lockvaultd_getDeviceLockState(request.caller.persona, uid,
                                       boolArgument(request, kExtendedArgument), &state)) {
        done({{Value(0)}, EINVAL});
        return;
    }
    done({{Value(int64_t(state))}, 0});
}

} // namespace lockvaultd::ops
