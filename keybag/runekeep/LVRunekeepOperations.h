#pragma once

#include <cstddef>
#include <cstdint>

// The secure-element-bound passcode: enrolment, unlock with the element's derived data and
// the check that follows it, and the debug mask.
namespace lockvaultd {

inline constexpr uint32_t kRunekeepUnlockNotReadable = 0xE00002CE;
inline constexpr uint32_t kRunekeepRecoveryRequested = 0xE007C015;
inline constexpr uint64_t kRunekeepUnlockSessionTimeoutMs = 10000;

// Queues the enrolment of the passcode on the passcode queue; 0.
int lockvaultd_RunekeepEnroll(int32_t handle, const void* passcode, size_t length);
// The enrolment itself, on the passcode queue.
void runekeep_enroll(int32_t handle, const void* passcode, size_t length);
// On the secure-element queue; 0 or the code of the failure.
uint32_t lockvaultd_RunekeepUnlock(int32_t handle, const void* passcode, size_t length);
void runekeep_post_unlock_check(int32_t handle, const void* passcode, size_t length);
int lockvaultd_RunekeepDebug(int32_t mask);

// The passcode change of a bag bound to the secure element; 0 or -1.
int LVChangeSystemSeSecret(int32_t handle, const void* oldPasscode, int32_t oldLength,
                           const void* newPasscode, int32_t newLength);

} // namespace lockvaultd
