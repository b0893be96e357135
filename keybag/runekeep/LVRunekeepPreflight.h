#pragma once

#include <cstdint>
#include <functional>

// The end-to-end test of a spare slot of the secure element, and how its outcome is reported.
namespace lockvaultd {

inline constexpr int kRunekeepCallerHealth = 0;
inline constexpr int kRunekeepCallerEnrolment = 1;

// Outcomes (byte 0 of a preflight code).
enum RunekeepPreflightOutcome : uint32_t {
    kPreflightPassed = 0,
    kPreflightBootHistory = 1,
    kPreflightNoSession = 2,
    kPreflightGetDataFailed = 3,
    kPreflightNoFreeSlot = 4,
    kPreflightWriteBudget = 5,
    kPreflightAllocateFailed = 6,
    kPreflightDeriveFailed = 7,
    kPreflightResetFailed = 8,
    kPreflightDerivesDiffer = 9,
    kPreflightAuthorizeFailed = 10,
    kPreflightDeleteFailed = 11,
    kPreflightRestricted = 12,
    kPreflightNoApplication = 13,
    kPreflightPrecondition = 14,
};

// The preflight code: byte 0 the outcome, byte 1 the failing request's error number, bytes
// 2–3 its status word.
uint32_t RunekeepPreflightCheck(int caller, const std::function<bool()>& precondition);
bool runekeep_is_transient_error(uint32_t code);
// The 64-bit statistics value of a preflight code; reads the health file and the element.
uint64_t runekeep_make_report_value(uint32_t code, int caller);

} // namespace lockvaultd
