#include "keybag/lockout/QLVDeviceLockModel.h"

#include "keybag/lockout/LVLockoutJournal.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DevicePath.h"

#include <map>
#include <mutex>

namespace lockvaultd {

using platform::Dictionary;
using platform::Value;

// The distant past (year 1) as seconds since the reference date: no block.
static constexpr double kDistantPast = -63114076800.0;
static constexpr uint32_t kFirstWipeCount = 10;

// Block seconds after the n-th failure; 0 for none.
struct BlockStep {
    uint32_t failures;
    double seconds;
};
static constexpr BlockStep kBlockSchedule[] = {{6, 60}, {7, 300}, {8, 900}, {9, 3600}};

static double blockSeconds(uint32_t failures) {
    for (const BlockStep& step : kBlockSchedule)
        if (step.failures == failures)
            return step.seconds;
    return 0;
}

static double nowSinceReference() {
    return platform::Date::fromSystemClock(platform::Clock::wallNow()).secondsSinceReference();
}

std::shared_ptr<QLVDeviceLockModelEducationalMode>
QLVDeviceLockModelEducationalMode::sharedLockModelWithUID(uint32_t uid) {
    static std::mutex registryMutex;
    static auto* registry =
        new std::map<uint32_t, std::shared_ptr<QLVDeviceLockModelEducationalMode>>();
    std::lock_guard lock(registryMutex);
    auto& model = (*registry)[uid];
    if (!model)
        model = std::make_shared<QLVDeviceLockModelEducationalMode>(uid);
    return model;
}

QLVDeviceLockModelEducationalMode::QLVDeviceLockModelEducationalMode(uint32_t uid)
    : QLVDeviceLockModelEducationalMode(platform::DevicePath(kQLVLockoutStatePath), uid) {}

QLVDeviceLockModelEducationalMode::QLVDeviceLockModelEducationalMode(const std::string& path,
                                                                     uint32_t uid)
    : journal_(LVLockoutJournal::forPath(path)), uid_(std::to_string(int32_t(uid))),
      persistentStateQueue_(
          platform::dispatch::Queue::serial("com.velbin.lockvault.devicelockmodel")) {
    persistentStateQueue_->sync([this] {
        journal_->reload();
        loadLockState();
    });
}

QLVDeviceLockModelEducationalMode::~QLVDeviceLockModelEducationalMode() = default;

void QLVDeviceLockModelEducationalMode::notePasscodeEntryBegan() {
    persistentStateQueue_->sync([this] { beginSpeculativeFailureCharge(); });
}

void QLVDeviceLockModelEducationalMode::notePasscodeEntryCancelled() {
    persistentStateQueue_->sync([this] { rollbackSpeculativeFailureCharge(); });
}

void QLVDeviceLockModelEducationalMode::notePasscodeUnlockSucceeded() {
    persistentStateQueue_->sync([this] { unlockSucceeded(); });
}

void QLVDeviceLockModelEducationalMode::notePasscodeUnlockFailed() {
    persistentStateQueue_->sync([this] { unlockFailed(); });
}

void QLVDeviceLockModelEducationalMode::userDeleted() {
    notePasscodeUnlockSucceeded();
}

bool QLVDeviceLockModelEducationalMode::isTemporarilyBlocked() const {
    return nowSinceReference() < timeUntilUnblockedSinceReferenceDate();
}

bool QLVDeviceLockModelEducationalMode::isPermanentlyBlocked() const {
    bool value = false;
    persistentStateQueue_->sync([&] { value = permanentlyBlocked_; });
    return value;
}

bool QLVDeviceLockModelEducationalMode::isWipePending() const {
    bool value = false;
    persistentStateQueue_->sync([&] { value = pendingWipe_; });
    return value;
}

double QLVDeviceLockModelEducationalMode::timeUntilUnblockedSinceReferenceDate() const {
    double value = 0;
    persistentStateQueue_->sync([&] { value = unblockTime_; });
    return value;
}

uint32_t QLVDeviceLockModelEducationalMode::failedPasscodeAttempts() const {
    uint32_t value = 0;
    persistentStateQueue_->sync([&] { value = failedPasscodeAttempts_; });
    return value;
}

Dictionary QLVDeviceLockModelEducationalMode::lockStateInfo() const {
    double until = timeUntilUnblockedSinceReferenceDate();
    double now = nowSinceReference();
    return Dictionary{
        {kQLVTimeUntilUnblocked, until > now ? until - now : 0.0},
        {kQLVFailedPasscodeAttempts, uint64_t(failedPasscodeAttempts())},
        {kQLVIsPermanentlyBlocked, isPermanentlyBlocked()},
        {kQLVIsWipePending, isWipePending()},
    };
}

void QLVDeviceLockModelEducationalMode::beginSpeculativeFailureCharge() {
    // A second entry begin before the outcome is not charged again.
    if (speculativePasscodeFailureChargeOutstanding_)
        return;
    speculativePasscodeFailureChargeOutstanding_ = true;
    uint32_t failures = ++failedPasscodeAttempts_;
    originalDefaultsForRollback_ = Dictionary{
        {kQLVDeviceLockPendingWipe, pendingWipe_},
        {kQLVDeviceLockBlockTime, unblockTime_},
        {kQLVDeviceLockBlocked, permanentlyBlocked_},
        {kQLVDeviceLockFailedAttempts, uint64_t(failures)},
    };
    setLockStateValue(Value(uint64_t(failures)), kQLVDeviceLockFailedAttempts);
    if (double seconds = blockSeconds(failures); seconds > 0)
        setLockStateValue(Value(nowSinceReference() + seconds), kQLVDeviceLockBlockTime);
    if (failures >= kFirstWipeCount)
        setLockStateValue(Value(true), kQLVDeviceLockPendingWipe);
    loadLockState();
}

void QLVDeviceLockModelEducationalMode::cancelSpeculativeFailureCharge() {
    speculativePasscodeFailureChargeOutstanding_ = false;
    originalDefaultsForRollback_.reset();
}

void QLVDeviceLockModelEducationalMode::rollbackSpeculativeFailureCharge() {
    if (!speculativePasscodeFailureChargeOutstanding_ || !originalDefaultsForRollback_)
        return;
    for (const char* key : {kQLVDeviceLockPendingWipe, kQLVDeviceLockBlocked,
                            kQLVDeviceLockBlockTime, kQLVDeviceLockFailedAttempts}) {
        auto it = originalDefaultsForRollback_->find(key);
        if (it != originalDefaultsForRollback_->end())
            setLockStateValue(it->second, key);
    }
    loadLockState();
    cancelSpeculativeFailureCharge();
}

void QLVDeviceLockModelEducationalMode::unlockSucceeded() {
    cancelSpeculativeFailureCharge();
    for (const char* key : {kQLVDeviceLockBlocked, kQLVDeviceLockBlockTime,
                            kQLVDeviceLockPendingWipe, kQLVDeviceLockFailedAttempts})
        setLockStateValue(std::nullopt, key);
    loadLockState();
}

void QLVDeviceLockModelEducationalMode::unlockFailed() {
    cancelSpeculativeFailureCharge();
    loadLockState();
}

void QLVDeviceLockModelEducationalMode::loadLockState() {
    Dictionary entry = journal_->entry(uid_);
    auto find = [&](const char* key) -> const Value* {
        auto it = entry.find(key);
        return it == entry.end() ? nullptr : &it->second;
    };
    const Value* blockTime = find(kQLVDeviceLockBlockTime);
    const Value* wipe = find(kQLVDeviceLockPendingWipe);
    const Value* blocked = find(kQLVDeviceLockBlocked);
    const Value* failures = find(kQLVDeviceLockFailedAttempts);
    unblockTime_ = blockTime && (blockTime->isDouble() || blockTime->isInteger())
                       ? blockTime->asDouble()
                       : kDistantPast;
    pendingWipe_ = wipe && wipe->isBool() && wipe->asBool();
    permanentlyBlocked_ = blocked && blocked->isBool() && blocked->asBool();
    failedPasscodeAttempts_ = failures && failures->isInteger() ? uint32_t(failures->asUInt()) : 0;
}

void QLVDeviceLockModelEducationalMode::setLockStateValue(const std::optional<Value>& value,
                                                          const char* key) {
    journal_->setValue(uid_, key, value);
}

Dictionary copy_lock_state_info(uint32_t uid) {
    return QLVDeviceLockModelEducationalMode::sharedLockModelWithUID(uid)->lockStateInfo();
}

void lock_model_note_passcode_entry_began(uint32_t uid) {
    QLVDeviceLockModelEducationalMode::sharedLockModelWithUID(uid)->notePasscodeEntryBegan();
}

void lock_model_note_unlock_succeeded(uint32_t uid) {
    QLVDeviceLockModelEducationalMode::sharedLockModelWithUID(uid)->notePasscodeUnlockSucceeded();
}

void lock_model_note_unlock_failed(uint32_t uid) {
    QLVDeviceLockModelEducationalMode::sharedLockModelWithUID(uid)->notePasscodeUnlockFailed();
}

} // namespace lockvaultd
