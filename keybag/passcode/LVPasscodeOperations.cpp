// Operations not built yet: each answers 45 (not supported) until its work is written here.
#include "keybag/front/LVOperations.h"

#include "keybag/front/LVLog.h"

namespace lockvaultd::ops {

static void notBuilt(const char* name, const LVOperationDone& done) {
    lockvaultd_log(name, "%s is not served by this build", name);
    done({{}, 45});
}

void changeSystemSecretfromOldSecret(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("changeSystemSecretfromOldSecret", done);
}

void getPasscodeBlobWithReply(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("getPasscodeBlobWithReply", done);
}

void changeSystemSecretWithEscrow(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("changeSystemSecretWithEscrow", done);
}

void changeClassKeysGenerationWithSecret(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("changeClassKeysGenerationWithSecret", done);
}

void isKeyRollingInProgresswithreply(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("isKeyRollingInProgresswithreply", done);
}

void migrationWithReply(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("migrationWithReply", done);
}

void getLockSateInfoforUser(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("getLockSateInfoforUser", done);
}

void passcodeUnlockStartWithReply(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("passcodeUnlockStartWithReply", done);
}

void passcodeUnlockSuccessWithReply(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("passcodeUnlockSuccessWithReply", done);
}

void passcodeUnlockFailedWithReply(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("passcodeUnlockFailedWithReply", done);
}

void getDeviceLockState(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("getDeviceLockState", done);
}

} // namespace lockvaultd::ops
