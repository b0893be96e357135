#include "keybag/runekeep/LVRunekeepOperations.h"

#include "keybag/daemon/LVQueues.h"
#include "keybag/keystore/JPKClient.h"
#include "keybag/keystore/LVKeyBagFiles.h"
#include "keybag/keystore/LVKeyBagLog.h"
#include "keybag/keystore/WipedBuffer.h"
#include "keybag/passcode/LVPersonaBagHandle.h"
#include "keybag/runekeep/LVRunekeepAccess.h"
#include "keybag/runekeep/LVRunekeepHealth.h"
#include "keybag/runekeep/LVRunekeepPreflight.h"
#include "keybag/service/LVOperations.h"
#include "platform/devinfo/DeviceInformation.h"

#include <memory>

namespace lockvaultd {

namespace {

constexpr uint8_t kEnrolSlot = 0;
constexpr size_t kUpdateByte = 10;
constexpr uint32_t kWriteBudgetMargin = 100;

std::shared_ptr<WipedBuffer> copyPasscode(const void* passcode, size_t length) {
    return std::make_shared<WipedBuffer>(passcode, passcode ? length : 0);
}

// Ends the session however the work ends.
struct SessionScope {
    RunekeepSession session;
    ~SessionScope() { RunekeepEndSession(session); }
};

bool recoveryCountStops() {
    constexpr const char* kName = "lockvaultd_RunekeepEnroll";
    uint32_t count = runekeep_recovery_count();
    if (QDGetBoolAnswer("InternalBuild") &&
        !(RunekeepGetDebugFlags() & kRunekeepDebugHonourRecoveryCount)) {
        forward_log(kName, "ignoring recovery count (%d)", int(count));
        return false;
    }
    if (count <= 1)
        return false;
    forward_log(kName, "bad user experience = %u", count);
    return true;
}

bool enrolmentPreflight() {
    constexpr const char* kName = "lockvaultd_RunekeepEnroll";
    uint32_t code = RunekeepPreflightCheck(kRunekeepCallerEnrolment, nullptr);
    uint64_t report = runekeep_make_report_value(code, kRunekeepCallerEnrolment);
    forward_log(kName, "Runekeep preflight = %llx (%llx)", (unsigned long long)code,
                (unsigned long long)report);
    if (RunekeepIsReportingEnabled())
        runekeep_post_tally(kRunekeepTallyPreflightFail, kRunekeepTallySet, 0, int64_t(report));
    if (code == 0)
        return true;
    forward_log(kName, "preflight failed %llx", (unsigned long long)code);
    return false;
}

// Derive twice, reset the counter, bind the bag with the derived secret.
void bindSlot(RunekeepSession& session, int32_t handle, const WipedBuffer& passcode,
              const platform::Data& token) {
    constexpr const char* kName = "lockvaultd_RunekeepEnroll";
    platform::Data hash = copy_sha256_data(passcode.data(), passcode.size());
    if (hash.empty()) {
        forward_log(kName, "failed to derive SE passcode");
        return;
    }
    platform::Data first, second;
    RunekeepResult r = RunekeepDerive(session, kEnrolSlot, hash, &first, nullptr);
    if (!r.ok()) {
        forward_log(kName, "derive() -> 0x%x:0x%x", r.error, r.status);
        return;
    }
    if (!(r = RunekeepDerive(session, kEnrolSlot, hash, &second, nullptr)).ok()) {
        forward_log(kName, "derive2() -> 0x%x:0x%x", r.error, r.status);
        return;
    }
    if (first != second) {
        forward_log(kName, "se-sec comparisson failed");
        return;
    }
    if (!(r = RunekeepResetCounter(session, kEnrolSlot, token, nullptr)).ok()) {
        forward_log(kName, "resetCounter() -> 0x%x:0x%x", r.error, r.status);
        return;
    }
    int32_t length = int32_t(passcode.size());
    if (jpk_change_secret_se(handle, passcode.data(), length, passcode.data(), length, first.data(),
                             int32_t(first.size()), token.data(), int32_t(token.size()), kEnrolSlot,
                             0, nullptr) != 0) {
        forward_log(kName, "jpk_change_secret_se() failed");
        return;
    }
    if (RunekeepIsReportingEnabled())
        runekeep_post_tally(kRunekeepTallyEnroll, kRunekeepTallyAdd, kRunekeepTallySampled, 1);
    forward_log(kName, "success enroll");
}

void requestRecovery(int32_t handle, const RunekeepResult& failed, uint8_t reason,
                     uint32_t* result) {
    runekeep_report_recovery(kRunekeepRecoverySourceUnlock, failed.error, failed.status, reason);
    forward_log("lockvaultd_RunekeepUnlock",
                "Unable to unlock SE bound keybag -- requesting recovery 0x%x (0x%x)", *result,
                kRunekeepRecoveryRequested);
    jpk_se_request_recovery(handle);
    *result = kRunekeepRecoveryRequested;
}

// The unlock through the element, on the secure-element queue.
uint32_t unlockWithElement(int32_t handle, const WipedBuffer& passcode) {
    constexpr const char* kName = "lockvaultd_RunekeepUnlock";
    uint32_t result = kRunekeepUnlockNotReadable;
    auto start = platform::Clock::now();
    SessionScope scope{RunekeepCreateSessionWithTimeout(kRunekeepUnlockSessionTimeoutMs)};
    forward_log(kName, "RunekeepCreateSessionTimeout() -> %llu ms",
                (unsigned long long)runekeep_elapsed_time(start));
    if (!scope.session) {
        forward_log(kName, "CreateSessionTimeout() failed");
        requestRecovery(handle, {0, 0}, kRunekeepRecoveryNoSession, &result);
        return result;
    }
    platform::Data hash = copy_sha256_data(passcode.data(), passcode.size());
    if (hash.empty()) {
        forward_log(kName, "failed to derive SE passcode");
        return result;
    }
    uint8_t slot = kRunekeepNoSlot;
    if (LVGetSEStuff(handle, &slot, nullptr) != 0) {
        forward_log(kName, "LVGetSEStuff() failed");
        return result;
    }
    forward_log(kName, "got slot = %d", int(slot));
    platform::Data derived;
    RunekeepResult r = RunekeepDerive(scope.session, slot, hash, &derived, nullptr);
    if (!r.ok()) {
        forward_log(kName, "derive() -> 0x%x:0x%x", r.error, r.status);
        requestRecovery(handle, r, kRunekeepRecoveryDeriveFailed, &result);
        return result;
    }
    if (DKReturn code = jpk_se_set_secret(handle, derived.data(), derived.size()); code != 0) {
        forward_log(kName, "jpk_se_set_secret() -> %d", int(code));
        return code;
    }
    result = jpk_unlock_device(handle, passcode.data(), int32_t(passcode.size()));
    if (result != 0)
        forward_log(kName, "jpk_unlock_device() -> %d", int(result));
    return result;
}

void writeCountTally(uint32_t count) {
    if (RunekeepIsReportingEnabled())
        runekeep_post_tally(kRunekeepTallyWriteCount, kRunekeepTallySet, kRunekeepTallySampled,
                            (count + 999) / 1000 * 1000);
}

// A slot near the end of its write budget is given up while the passcode is at hand.
void unbindWhenWornOut(int32_t handle, const WipedBuffer& passcode, uint32_t limit,
                       uint32_t count) {
    if (!(limit > kWriteBudgetMargin && count > limit - kWriteBudgetMargin))
        return;
    runekeep_report_recovery(kRunekeepRecoverySourcePostUnlock, 0, kRunekeepStatusSuccess,
                             kRunekeepRecoveryWriteBudget);
    DKReturn result = jpk_se_unbind(handle, passcode.data(), int32_t(passcode.size()));
    forward_log("runekeep_post_unlock_check",
                "pre-emptive unbind from Runekeep (0x%x:0x%x -> 0x%x)", count, limit, result);
}

} // namespace

int lockvaultd_RunekeepEnroll(int32_t handle, const void* passcode, size_t length) {
    auto copy = copyPasscode(passcode, length);
    if (!copy->empty())
        lv_queues().passcode->async(
            [handle, copy] { runekeep_enroll(handle, copy->data(), copy->size()); });
    return 0;
}

void runekeep_enroll(int32_t handle, const void* bytes, size_t length) {
    constexpr const char* kName = "lockvaultd_RunekeepEnroll";
    WipedBuffer passcode(bytes, bytes ? length : 0);
    if (passcode.empty()) {
        forward_log(kName, "no passcode");
        return;
    }
    if (!enrolmentPreflight() || recoveryCountStops())
        return;
    SessionScope scope{RunekeepCreateSession()};
    if (!scope.session) {
        forward_log(kName, "CreateSession() failed");
        return;
    }
    platform::Data token;
    RunekeepResult r =
        RunekeepAllocateSlot(scope.session, kEnrolSlot, kRunekeepNoSlot, nullptr, &token, nullptr);
    if (!r.ok()) {
        forward_log(kName, "allocateSlot() -> 0x%x:0x%x", r.error, r.status);
        return;
    }
    bindSlot(scope.session, handle, passcode, token);
}

uint32_t lockvaultd_RunekeepUnlock(int32_t handle, const void* bytes, size_t length) {
    constexpr const char* kName = "lockvaultd_RunekeepUnlock";
    auto passcode = copyPasscode(bytes, length);
    if (passcode->empty()) {
        forward_log(kName, "SE w/ empty");
        return kRunekeepUnlockNotReadable;
    }
    uint32_t result = unlockWithElement(handle, *passcode);
    if (result != 0) {
        forward_log(kName, "runekeep unlock failed");
        return result;
    }
    lv_queues().secureElement->async([handle, passcode] {
        runekeep_post_unlock_check(handle, passcode->data(), passcode->size());
    });
    return 0;
}

void runekeep_post_unlock_check(int32_t handle, const void* bytes, size_t length) {
    constexpr const char* kName = "runekeep_post_unlock_check";
    WipedBuffer passcode(bytes, bytes ? length : 0);
    auto start = platform::Clock::now();
    SessionScope scope{RunekeepCreateSession()};
    if (!scope.session) {
        forward_log(kName, "async CreateSession() failed");
        return;
    }
    forward_log(kName, "async RunekeepCreateSession() -> %llu ms",
                (unsigned long long)runekeep_elapsed_time(start));
    if (passcode.empty()) {
        forward_log(kName, "no passcode");
        return;
    }
    uint8_t slot = kRunekeepNoSlot;
    platform::Data token;
    if (LVGetSEStuff(handle, &slot, &token) != 0)
        return;
    RunekeepResult r = RunekeepResetCounter(scope.session, slot, token, nullptr);
    if (!r.ok()) {
        forward_log(kName, "resetCounter() -> 0x%x:0x%x", r.error, r.status);
        return;
    }
    platform::Data data;
    uint32_t limit = 0, count = 0;
    if (!(r = RunekeepGetData(scope.session, &data, &limit, &count)).ok()) {
        forward_log(kName, "getData() -> 0x%x:0x%x", r.error, r.status);
        return;
    }
    writeCountTally(count);
    uint8_t authorized = data.size() > kUpdateByte ? data[kUpdateByte] : kRunekeepNoSlot;
    if (authorized == kRunekeepNoSlot) {
        forward_log(kName, "no need to de-auth (%d)", int(authorized));
    } else {
        r = RunekeepAuthorizeUpdate(scope.session, false, kRunekeepNoSlot, nullptr, nullptr);
        if (!r.ok()) {
            forward_log(kName, "DeAuthorizeUpdate() -> 0x%x:0x%x", r.error, r.status);
            return;
        }
        forward_log(kName, "sucess de-auth seupdate (%d)", int(authorized));
    }
    unbindWhenWornOut(handle, passcode, limit, count);
}

int lockvaultd_RunekeepDebug(int32_t mask) {
    uint64_t flags = uint64_t(int64_t(mask));
    uint64_t previous = RunekeepSetDebugFlags(flags);
    forward_log("lockvaultd_RunekeepDebug", "posting statistics of the new debug mask");
    runekeep_post_tally(kRunekeepTallyDebug, kRunekeepTallySet, 0, int64_t(flags));
    forward_log("lockvaultd_RunekeepDebug", "Runekeep Debug changed from 0x%llx to 0x%llx",
                (unsigned long long)previous, (unsigned long long)flags);
    return 0;
}

} // namespace lockvaultd

namespace lockvaultd::ops {

void RunekeepEnrollWithSecret(const LVCaller& caller, LVSecret secret, LVErrorReply reply) {
    lockvaultd_RunekeepEnroll(persona_bag_handle(caller.persona), secret.bytes, secret.length);
    reply(std::nullopt);
}

void RunekeepUnlockWithSecret(const LVCaller& caller, LVSecret secret, LVIntReply reply) {
    uint32_t result =
        lockvaultd_RunekeepUnlock(persona_bag_handle(caller.persona), secret.bytes, secret.length);
    reply(int64_t(int32_t(result)), std::nullopt);
}

void RunekeepDebugWithDebugMask(const LVCaller&, int64_t mask, LVErrorReply reply) {
    lockvaultd_RunekeepDebug(int32_t(mask));
    reply(std::nullopt);
}

} // namespace lockvaultd::ops
