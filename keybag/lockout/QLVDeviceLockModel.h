#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform::dispatch {
class Queue;
}

namespace lockvaultd {

class LVLockoutJournal;

inline constexpr const char* kQLVLockoutStatePath = "/private/var/keybags/LockoutState.plist";

// Keys of a user's journal entry.
inline constexpr const char* kQLVDeviceLockFailedAttempts = "QLVDeviceLockFailedAttempts";
inline constexpr const char* kQLVDeviceLockBlockTime =
    "QLVDeviceLockBlockTimeIntervalSinceReferenceDate";
inline constexpr const char* kQLVDeviceLockPendingWipe = "QLVDeviceLockPendingWipe";
inline constexpr const char* kQLVDeviceLockBlocked = "QLVDeviceLockBlocked";

// Keys of the lock-state dictionary.
inline constexpr const char* kQLVTimeUntilUnblocked = "TimeUntilUnblockedSinceReferenceDate";
inline constexpr const char* kQLVFailedPasscodeAttempts = "FailedPasscodeAttempts";
inline constexpr const char* kQLVIsPermanentlyBlocked = "IsPermanentlyBlocked";
inline constexpr const char* kQLVIsWipePending = "IsWipePending";

// One user's failed passcode attempts, block times and pending wipe. An attempt is charged
// when entry begins and the outcome settles the charge; the state lives in the journal so
// that it survives restarts. Every user's model shares one journal per path, so users that
// write in turn never lose each other's entries. Time is platform::Clock's wall time.
class QLVDeviceLockModelEducationalMode {
public:
    // The process-wide model of the uid, on the device journal.
    static std::shared_ptr<QLVDeviceLockModelEducationalMode> sharedLockModelWithUID(uint32_t uid);

    explicit QLVDeviceLockModelEducationalMode(uint32_t uid);
    // `path` is a host path (tests); the device journal is DevicePath(kQLVLockoutStatePath).
    QLVDeviceLockModelEducationalMode(const std::string& path, uint32_t uid);
    ~QLVDeviceLockModelEducationalMode();
    QLVDeviceLockModelEducationalMode(const QLVDeviceLockModelEducationalMode&) = delete;
    QLVDeviceLockModelEducationalMode& operator=(const QLVDeviceLockModelEducationalMode&) = delete;

    void notePasscodeEntryBegan();
    void notePasscodeEntryCancelled();
    void notePasscodeUnlockSucceeded();
    void notePasscodeUnlockFailed();
    // The user's entry is cleared, as on a success.
    void userDeleted();

    bool isTemporarilyBlocked() const;
    bool isPermanentlyBlocked() const;
    bool isWipePending() const;
    // Seconds since 2001-01-01 00:00 UTC until which the user is blocked.
    double timeUntilUnblockedSinceReferenceDate() const;
    uint32_t failedPasscodeAttempts() const;

    // The lock-state dictionary: seconds left of the block (0 when none), the count and
    // both flags.
    platform::Dictionary lockStateInfo() const;

private:
    void beginSpeculativeFailureCharge();
    void cancelSpeculativeFailureCharge();
    void rollbackSpeculativeFailureCharge();
    void unlockSucceeded();
    void unlockFailed();
    void loadLockState();
    void setLockStateValue(const std::optional<platform::Value>& value, const char* key);

    std::shared_ptr<LVLockoutJournal> journal_;
    std::string uid_;
    std::shared_ptr<platform::dispatch::Queue> persistentStateQueue_;
    bool speculativePasscodeFailureChargeOutstanding_ = false;
    std::optional<platform::Dictionary> originalDefaultsForRollback_;
    bool pendingWipe_ = false;
    bool permanentlyBlocked_ = false;
    double unblockTime_ = 0;
    uint32_t failedPasscodeAttempts_ = 0;
};

// What the service's operations call; each uses the shared model of the uid.
platform::Dictionary copy_lock_state_info(uint32_t uid);
void lock_model_note_passcode_entry_began(uint32_t uid);
void lock_model_note_unlock_succeeded(uint32_t uid);
void lock_model_note_unlock_failed(uint32_t uid);

} // namespace lockvaultd
