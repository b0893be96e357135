#pragma once

#include "platform/dispatch/Clock.h"
#include "platform/foundation/Value.h"
#include "platform/nearfield/KWHardwareManager.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

// The daemon's access to the secure element: support, sessions with their power assertion,
// the six requests with their retry, the debug flags and the statistics it reports.
namespace lockvaultd {

using RunekeepSession = std::shared_ptr<platform::nearfield::KWRunekeepSession>;
using RunekeepResult = platform::nearfield::ElementResult;

inline constexpr uint32_t kRunekeepStatusSuccess = 0x9000;
inline constexpr uint32_t kRunekeepStatusNone = 0xFFFF;
inline constexpr uint32_t kRunekeepStatusNoApplication = 0x6A82;
inline constexpr uint32_t kRunekeepStatusRestricted = 0x66A5;
inline constexpr uint32_t kRunekeepStatusSentinel = 0x6A80;
inline constexpr uint32_t kRunekeepStatusEol = 0x6A84;
inline constexpr uint32_t kRunekeepErrorTransient = 7;
inline constexpr uint32_t kRunekeepErrorNoLibrary = 6;
inline constexpr uint32_t kRunekeepErrorRefused = 10;
inline constexpr uint8_t kRunekeepNoSlot = 0xEE;

// Debug flags.
inline constexpr uint64_t kRunekeepDebugFailAllocate = 0x1;
inline constexpr uint64_t kRunekeepDebugFailDerive = 0x2;
inline constexpr uint64_t kRunekeepDebugFailReset = 0x4;
inline constexpr uint64_t kRunekeepDebugFailAuthorize = 0x8;
inline constexpr uint64_t kRunekeepDebugFailDelete = 0x10;
inline constexpr uint64_t kRunekeepDebugFailGetData = 0x20;
inline constexpr uint64_t kRunekeepDebugFastHealth = 0x80;
inline constexpr uint64_t kRunekeepDebugNoSession = 0x100;
inline constexpr uint64_t kRunekeepDebugFailTwoSessions = 0x200;
inline constexpr uint64_t kRunekeepDebugSkipAttempts = 0x400;
inline constexpr uint64_t kRunekeepDebugHonourRecoveryCount = 0x800;

// Statistics keys.
inline constexpr const char* kRunekeepTallyPreflightFail =
    "com.velbin.mobile.lockvaultd.runekeep.preflight.fail";
inline constexpr const char* kRunekeepTallyEnroll = "com.velbin.mobile.lockvaultd.runekeep.enroll";
inline constexpr const char* kRunekeepTallyUnenroll =
    "com.velbin.mobile.lockvaultd.runekeep.unenroll";
inline constexpr const char* kRunekeepTallyWriteCount =
    "com.velbin.mobile.lockvaultd.runekeep.write_count";
inline constexpr const char* kRunekeepTallyRecoveryRequired =
    "com.velbin.mobile.lockvaultd.runekeep.recovery_required";
inline constexpr const char* kRunekeepTallyRecoverySuccess =
    "com.velbin.mobile.lockvaultd.runekeep.recovery_success";
inline constexpr const char* kRunekeepTallyDebug = "com.velbin.mobile.lockvaultd.runekeep.debug";
inline constexpr const char* kRunekeepTallySentinel =
    "com.velbin.mobile.lockvaultd.runekeep.unexpected_sentinel";
inline constexpr const char* kRunekeepTallyEol =
    "com.velbin.mobile.lockvaultd.runekeep.unexpected_eol";
inline constexpr int kRunekeepTallySet = 1;
inline constexpr int kRunekeepTallyAdd = 0;
inline constexpr int kRunekeepTallySampled = 10;

inline constexpr const char* kRunekeepPowerAssertionType = "PreventUserIdleSystemSleep";
inline constexpr int kRunekeepPowerAssertionLevel = 255;
inline constexpr const char* kRunekeepPowerAssertionName = "Runekeep session in progress..";

// Support and the library (loaded once per process).
bool is_runekeep_supported();
std::shared_ptr<platform::nearfield::KWHardwareManager> runekeep_hardware();

RunekeepSession RunekeepCreateSession();
RunekeepSession RunekeepCreateSessionWithTimeout(uint64_t milliseconds);
void RunekeepEndSession(RunekeepSession& session);
void RunekeepPowerAssertion(bool on);
bool RunekeepPowerAssertionHeld();

using RunekeepRequest = std::function<RunekeepResult(platform::nearfield::KWRunekeepSession&)>;
RunekeepResult RunekeepRetry(RunekeepSession& session, const RunekeepRequest& request);

RunekeepResult RunekeepAllocateSlot(RunekeepSession& session, uint8_t slot, uint8_t authorizingUser,
                                    const platform::Data* token, platform::Data* outToken,
                                    uint32_t* outWriteCount);
RunekeepResult RunekeepDerive(RunekeepSession& session, uint8_t slot, const platform::Data& hash,
                              platform::Data* outData, uint32_t* outWriteCount);
RunekeepResult RunekeepResetCounter(RunekeepSession& session, uint8_t slot,
                                    const platform::Data& token, uint32_t* outWriteCount);
RunekeepResult RunekeepAuthorizeUpdate(RunekeepSession& session, bool authorize, uint8_t slot,
                                       const platform::Data* token, uint32_t* outWriteCount);
RunekeepResult RunekeepDeleteSlot(RunekeepSession& session, uint8_t slot, uint32_t* outWriteCount);
RunekeepResult RunekeepGetData(RunekeepSession& session, platform::Data* outData,
                               uint32_t* outWriteLimit, uint32_t* outWriteCount);

uint64_t RunekeepGetBootCount();
bool RunekeepPreWarm();
// Index 0–9 of the first free slot byte, 255 when none.
uint8_t RunekeepSlotFromData(const platform::Data& data);
// The statistics key the status word stands for, or null.
const char* RunekeepErrorEventName(uint32_t status);

// Both answer the flags before the call (set) or now (get).
uint64_t RunekeepSetDebugFlags(uint64_t flags);
uint64_t RunekeepGetDebugFlags();
// Only while no debug flag is set; logs why not otherwise.
bool RunekeepIsReportingEnabled();

platform::Data copy_sha256_data(const void* bytes, size_t length);
// Milliseconds since `start`.
uint64_t runekeep_elapsed_time(platform::Clock::TimePoint start);

// Statistics go through LVPostTallyScalar unless a test replaces the poster.
using RunekeepTallyPoster =
    std::function<int(const char* key, int mode, int sample, int64_t value)>;
int runekeep_post_tally(const char* key, int mode, int sample, int64_t value);
void runekeep_set_tally_poster_for_testing(RunekeepTallyPoster poster);

// Statistics value of a failed element when recovery is needed.
uint64_t runekeep_make_recovery_value(uint8_t source, uint32_t error, uint32_t status,
                                      uint8_t reason);
inline constexpr uint8_t kRunekeepRecoverySourceUnlock = 0;
inline constexpr uint8_t kRunekeepRecoverySourcePasscodeChange = 1;
inline constexpr uint8_t kRunekeepRecoverySourcePostUnlock = 3;
inline constexpr uint8_t kRunekeepRecoveryNoSession = 2;
inline constexpr uint8_t kRunekeepRecoveryWriteBudget = 5;
inline constexpr uint8_t kRunekeepRecoveryDeriveFailed = 7;
// Posts the status word's event (if any) and the recovery value when reporting is enabled.
void runekeep_report_recovery(uint8_t source, uint32_t error, uint32_t status, uint8_t reason);

// Tests: forget the library, the flags and the power-assertion state.
void runekeep_reset_for_testing();

} // namespace lockvaultd
