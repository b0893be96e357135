// The passcode change of a bag bound to the secure element: a new slot for the new passcode,
// authorised by the current one, and soft recovery (unbinding) when the element fails.
#include "keybag/keystore/JPKClient.h"
#include "keybag/keystore/LVKeyBagFiles.h"
#include "keybag/keystore/LVKeyBagLog.h"
#include "keybag/runekeep/LVRunekeepAccess.h"
#include "keybag/runekeep/LVRunekeepOperations.h"

namespace lockvaultd {

namespace {

constexpr const char* kName = "LVChangeSystemSeSecret";
constexpr size_t kUpdateByte = 10;

struct Passcodes {
    const void* oldBytes;
    int32_t oldLength;
    const void* newBytes;
    int32_t newLength;
};

// What the path ends with: done, failed, or failed at a step that soft recovery can mend.
struct Outcome {
    enum Kind { Changed, Failed, Recover } kind = Changed;
    uint8_t step = 0;
    bool withOldPasscode = true;
    RunekeepResult failed{0, 0};
};

Outcome fail() {
    return {Outcome::Failed};
}

Outcome recover(uint8_t step, bool withOld, RunekeepResult failed = {0, 0}) {
    return {Outcome::Recover, step, withOld, failed};
}

struct Change {
    int32_t handle = 0;
    Passcodes p{};
    RunekeepSession session;
    platform::Data hash;
    uint8_t currentSlot = kRunekeepNoSlot;
    platform::Data currentToken;
    platform::Data data;
    uint8_t newSlot = kRunekeepNoSlot;
    platform::Data newToken;
    platform::Data derived;
};

// The new slot, its secret (derived twice to be sure) and a fresh counter.
Outcome prepareNewSlot(Change& c) {
    RunekeepResult r = RunekeepAllocateSlot(c.session, c.newSlot, c.currentSlot, &c.currentToken,
                                            &c.newToken, nullptr);
    if (!r.ok()) {
        forward_log(kName, "allocateSlot() -> 0x%x:0x%x", r.error, r.status);
        return recover(6, true, r);
    }
    if (c.newToken.empty()) {
        forward_log(kName, "no reset token returned");
        return fail();
    }
    platform::Data second;
    if (!(r = RunekeepDerive(c.session, c.newSlot, c.hash, &c.derived, nullptr)).ok()) {
        forward_log(kName, "derive() -> 0x%x:0x%x", r.error, r.status);
        return recover(7, true, r);
    }
    if (!(r = RunekeepDerive(c.session, c.newSlot, c.hash, &second, nullptr)).ok()) {
        forward_log(kName, "derive2() -> 0x%x:0x%x", r.error, r.status);
        return recover(7, true, r);
    }
    if (c.derived != second) {
        forward_log(kName, "se-sec comparisson failed");
        return recover(9, true);
    }
    if (!(r = RunekeepResetCounter(c.session, c.newSlot, c.newToken, nullptr)).ok()) {
        forward_log(kName, "resetCounter() -> 0x%x:0x%x", r.error, r.status);
        return recover(8, true, r);
    }
    return {};
}

// The key store takes the new secret; the element follows.
Outcome commit(Change& c) {
    if (jpk_change_secret_se(c.handle, c.p.oldBytes, c.p.oldLength, c.p.newBytes, c.p.newLength,
                             c.derived.data(), int32_t(c.derived.size()), c.newToken.data(),
                             int32_t(c.newToken.size()), c.newSlot, 0, nullptr) != 0)
        return fail();
    RunekeepResult r;
    if (c.data.size() > kUpdateByte && c.data[kUpdateByte] != kRunekeepNoSlot &&
        !(r = RunekeepAuthorizeUpdate(c.session, true, c.newSlot, &c.newToken, nullptr)).ok()) {
        forward_log(kName, "AuthorizeUpdate() -> 0x%x:0x%x", r.error, r.status);
        return recover(10, false, r);
    }
    if (!(r = RunekeepDeleteSlot(c.session, c.currentSlot, nullptr)).ok())
        forward_log(kName, "DeleteSlot() -> 0x%x:0x%x", r.error, r.status);
    return {};
}

Outcome runPath(Change& c) {
    c.session = RunekeepCreateSession();
    if (!c.session) {
        forward_log(kName, "CreateSession() failed");
        return recover(2, true);
    }
    c.hash = copy_sha256_data(c.p.newBytes, size_t(c.p.newLength));
    if (c.hash.empty()) {
        forward_log(kName, "failed to derive SE passcode");
        return fail();
    }
    if (LVGetSEStuff(c.handle, &c.currentSlot, &c.currentToken) != 0) {
        forward_log(kName, "LVGetSEStuff() failed -- unlock required to change passcode");
        return fail();
    }
    RunekeepResult r = RunekeepGetData(c.session, &c.data, nullptr, nullptr);
    if (!r.ok()) {
        forward_log(kName, "LVGetSEStuff() failed");
        return recover(3, true, r);
    }
    c.newSlot = RunekeepSlotFromData(c.data);
    if (c.newSlot >= 10) {
        forward_log(kName, "unexpected slot %d", int(c.newSlot));
        return recover(4, true);
    }
    if (jpk_verify_password(c.handle, c.p.oldBytes, size_t(c.p.oldLength), nullptr, 0) != 0) {
        forward_log(kName, "cant verify old passcode");
        return fail();
    }
    Outcome prepared = prepareNewSlot(c);
    return prepared.kind == Outcome::Changed ? commit(c) : prepared;
}

// Without the element the bag stands on the passcode alone.
int softRecovery(const Change& c, const Outcome& o) {
    runekeep_report_recovery(kRunekeepRecoverySourcePasscodeChange, o.failed.error, o.failed.status,
                             o.step);
    forward_log(kName, "SE failed, trying soft recovery (%d)", o.withOldPasscode ? 1 : 0);
    const void* passcode = o.withOldPasscode ? c.p.oldBytes : c.p.newBytes;
    int32_t length = o.withOldPasscode ? c.p.oldLength : c.p.newLength;
    if (DKReturn result = jpk_se_unbind(c.handle, passcode, length); result != 0) {
        forward_log(kName, "soft recovery failed 0x%x", result);
        return -1;
    }
    if (!o.withOldPasscode)
        return 0;
    return jpk_change_secret(c.handle, c.p.oldBytes, c.p.oldLength, c.p.newBytes, c.p.newLength, 0,
                             nullptr) == 0
               ? 0
               : -1;
}

} // namespace

int LVChangeSystemSeSecret(int32_t handle, const void* oldPasscode, int32_t oldLength,
                           const void* newPasscode, int32_t newLength) {
    forward_log(kName, "changing SE bound passcode");
    Change change;
    change.handle = handle;
    change.p = {oldPasscode, oldLength, newPasscode, newLength};
    Outcome outcome = runPath(change);
    RunekeepEndSession(change.session);
    switch (outcome.kind) {
    case Outcome::Changed:
        return 0;
    case Outcome::Recover:
        return softRecovery(change, outcome);
    default:
        return -1;
    }
}

} // namespace lockvaultd
