#include "keybag/backup/LVStashSecureElement.h"

#include "keybag/keystore/JPKClient.h"
#include "keybag/keystore/LVKeyBagFiles.h"
#include "keybag/keystore/LVKeyBagLog.h"
#include "keybag/runekeep/LVRunekeepAccess.h"

namespace lockvaultd {

namespace {

constexpr const char* kLogName = "lockvaultd_stashcreate";

struct Failure {
    RunekeepResult result;
    uint8_t reason;
};

} // namespace

// The bag stays usable without the element: unbinding it lets the stash stand on the passcode.
static int softRecovery(int32_t handle, const void* secret, uint32_t length, const Failure& f) {
    runekeep_report_recovery(kLVStashRecoverySource, f.result.error, f.result.status, f.reason);
    forward_log(kLogName, "SE failed, trying soft recovery");
    if (jpk_se_unbind(handle, secret, int32_t(length)) != 0)
        return -1;
    forward_log(kLogName, "SE soft recovery success");
    return 0;
}

// Modes 1 and 2: let the element update the bag's slot with the bag's reset token.
static int authorizeUpdate(RunekeepSession& session, int32_t handle, const void* secret,
                           uint32_t length) {
    uint8_t slot = kRunekeepNoSlot;
    platform::Data token;
    if (LVGetSEStuff(handle, &slot, &token) != 0) {
        forward_log(kLogName, "LVGetSEStuff() failed");
        return -1;
    }
    RunekeepResult result = RunekeepAuthorizeUpdate(session, true, slot, &token, nullptr);
    std::fill(token.begin(), token.end(), 0);
    if (!result.ok()) {
        forward_log(kLogName, "authorizeUpdate() -> 0x%x:0x%x", result.status, result.error);
        return softRecovery(handle, secret, length, {result, kLVStashRecoveryAuthorizeFailed});
    }
    forward_log(kLogName, "authorized SE update");
    return 0;
}

// Other modes: withdraw an authorization the element still holds.
static int deauthorizeUpdate(RunekeepSession& session) {
    platform::Data data;
    RunekeepResult result = RunekeepGetData(session, &data, nullptr, nullptr);
    if (!result.ok()) {
        forward_log(kLogName, "getData() -> 0x%x:0x%x", result.status, result.error);
        return -1;
    }
    if (data.size() > kLVStashUpdateSlotByte && data[kLVStashUpdateSlotByte] == kRunekeepNoSlot)
        return 0;
    result = RunekeepAuthorizeUpdate(session, false, kRunekeepNoSlot, nullptr, nullptr);
    if (!result.ok()) {
        forward_log(kLogName, "authorizeUpdate() -> 0x%x:0x%x", result.status, result.error);
        return -1;
    }
    forward_log(kLogName, "de-authorized SE update");
    return 0;
}

int lv_stash_secure_element_update(int32_t handle, const void* secret, uint32_t length,
                                   bool authorize) {
    forward_log(kLogName, "%sauthorizing SE update", authorize ? "" : "de-");
    RunekeepSession session = RunekeepCreateSession();
    if (!session) {
        forward_log(kLogName, "no SE ctx");
        RunekeepResult none{0, 0};
        return softRecovery(handle, secret, length, {none, kLVStashRecoveryNoSession});
    }
    int result = authorize ? authorizeUpdate(session, handle, secret, length)
                           : deauthorizeUpdate(session);
    RunekeepEndSession(session);
    return result;
}

} // namespace lockvaultd
