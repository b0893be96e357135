#include "keybag/runekeep/LVRunekeepPreflight.h"

#include "keybag/front/LVPropertyListFiles.h"
#include "keybag/keystore/LVKeyBagLog.h"
#include "keybag/runekeep/LVRunekeepAccess.h"
#include "keybag/runekeep/LVRunekeepHealth.h"

#include <algorithm>

namespace lockvaultd {

namespace {

constexpr const char* kName = "RunekeepPreflightCheck";
constexpr uint32_t kBudgetMargin = 10000;
constexpr uint64_t kSequenceCounterHigh = 0x102F;

// Stands in for a passcode hash when the test slot is derived.
const platform::Data kTestValue = {
    0x52, 0x75, 0x6e, 0x65, 0x6b, 0x65, 0x65, 0x70, 0x20, 0x70, 0x72, 0x65, 0x66, 0x6c, 0x69, 0x67,
    0x68, 0x74, 0x20, 0x74, 0x65, 0x73, 0x74, 0x20, 0x76, 0x61, 0x6c, 0x75, 0x65, 0x2e, 0x2e, 0x21,
};

uint32_t code(uint32_t outcome, const RunekeepResult& r) {
    return outcome | (r.error & 0xff) << 8 | (r.status & 0xffff) << 16;
}

uint32_t roundUpToThousand(uint32_t count) {
    return (count + 999) / 1000 * 1000;
}

struct SlotTest {
    RunekeepSession& session;
    uint8_t slot;
    platform::Data token;
    bool allocated = false;
};

// The free slot from allocation to deletion.
uint32_t exerciseSlot(SlotTest& t) {
    RunekeepResult r =
        RunekeepAllocateSlot(t.session, t.slot, kRunekeepNoSlot, nullptr, &t.token, nullptr);
    if (!r.ok())
        return code(kPreflightAllocateFailed, r);
    t.allocated = true;
    if (t.token.empty()) {
        forward_log(kName, "no reset token returned");
        return code(kPreflightAllocateFailed, r);
    }
    platform::Data first, second;
    if (!(r = RunekeepDerive(t.session, t.slot, kTestValue, &first, nullptr)).ok())
        return code(kPreflightDeriveFailed, r);
    if (!(r = RunekeepResetCounter(t.session, t.slot, t.token, nullptr)).ok())
        return code(kPreflightResetFailed, r);
    if (!(r = RunekeepDerive(t.session, t.slot, kTestValue, &second, nullptr)).ok())
        return code(kPreflightDeriveFailed, r);
    if (first != second)
        return kPreflightDerivesDiffer;
    if (!(r = RunekeepResetCounter(t.session, t.slot, t.token, nullptr)).ok())
        return code(kPreflightResetFailed, r);
    if (!(r = RunekeepAuthorizeUpdate(t.session, true, t.slot, &t.token, nullptr)).ok())
        return code(kPreflightAuthorizeFailed, r);
    if (!(r = RunekeepAuthorizeUpdate(t.session, false, kRunekeepNoSlot, nullptr, nullptr)).ok())
        return code(kPreflightAuthorizeFailed, r);
    if (!(r = RunekeepDeleteSlot(t.session, t.slot, nullptr)).ok())
        return code(kPreflightDeleteFailed, r);
    t.allocated = false;
    return kPreflightPassed;
}

uint32_t readElement(RunekeepSession& session, uint8_t* slot) {
    platform::Data data;
    uint32_t limit = 0, count = 0;
    RunekeepResult r = RunekeepGetData(session, &data, &limit, &count);
    if (r.status == kRunekeepStatusNoApplication && r.error == 0) {
        forward_log(kName, "no passcode application on the element");
        return code(kPreflightNoApplication, r);
    }
    if (r.status == kRunekeepStatusRestricted && r.error == 0) {
        forward_log(kName, "restricted mode");
        return code(kPreflightRestricted, r);
    }
    if (!r.ok()) {
        forward_log(kName, "unknown getData() -> 0x%x:0x%x", r.error, r.status);
        return code(kPreflightGetDataFailed, r);
    }
    if (RunekeepIsReportingEnabled())
        runekeep_post_tally(kRunekeepTallyWriteCount, kRunekeepTallySet, kRunekeepTallySampled,
                            roundUpToThousand(count));
    *slot = RunekeepSlotFromData(data);
    if (*slot == 255)
        return kPreflightNoFreeSlot;
    forward_log(kName, "globalWriteCounter = %d, globalWriteCounterLimit = %d, slot = %d\n",
                int(count), int(limit), int(*slot));
    if (!(limit > kBudgetMargin && count < limit - kBudgetMargin))
        return kPreflightWriteBudget;
    return kPreflightPassed;
}

} // namespace

uint32_t RunekeepPreflightCheck(int caller, const std::function<bool()>& precondition) {
    if (caller == kRunekeepCallerEnrolment && RunekeepGetBootCount() > 0)
        return kPreflightBootHistory;
    RunekeepSession session = RunekeepCreateSession();
    if (!session)
        return kPreflightNoSession;
    uint32_t result = kPreflightPassed;
    uint8_t slot = 255;
    if (precondition && !precondition()) {
        forward_log(kName, "unsatisfactory condition for preflight");
        result = kPreflightPrecondition;
    } else {
        result = readElement(session, &slot);
    }
    if (result == kPreflightPassed) {
        SlotTest test{session, slot, {}};
        result = exerciseSlot(test);
        if (test.allocated)
            RunekeepDeleteSlot(session, slot, nullptr);
    }
    RunekeepEndSession(session);
    return result;
}

bool runekeep_is_transient_error(uint32_t code) {
    uint32_t low = code & 0x1f;
    uint32_t word = code & 0xffff;
    return low == kPreflightNoSession || low == kPreflightPrecondition ||
           (word >= 0x0700 && word <= 0x07ff);
}

uint64_t runekeep_make_report_value(uint32_t code, int caller) {
    uint64_t value = (code & ~uint32_t(0xe0)) | 0x40;
    uint64_t flags = uint64_t(caller & 0x3) << 1;
    if (auto health = load_binary_dict(kRunekeepHealthPath)) {
        auto data = health->find(kRunekeepHealthData);
        if (data != health->end() && data->second.isArray()) {
            const auto& entries = data->second.asArray();
            uint64_t nonZero = std::count_if(entries.begin(), entries.end(), [](const auto& v) {
                return v.isNumber() && v.asUInt() != 0;
            });
            value |= std::min<uint64_t>(nonZero, 255) << 32;
            value |= std::min<uint64_t>(entries.size(), 255) << 40;
        }
        if (health->count(kRunekeepHealthFail))
            flags |= 0x1;
    }
    if (auto manager = runekeep_hardware();
        manager && manager->sequenceCounter() > kSequenceCounterHigh)
        flags |= 0x8;
    return value | flags << 48;
}

} // namespace lockvaultd
