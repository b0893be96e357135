#pragma once

#include <cstdint>
#include <string>

// Result codes of the code-signing policy library, laid out like kernel return codes: bits
// 26-31 a system, 14-25 a subsystem, 0-13 a code. The library's own codes are system 0x3A,
// subsystem 2; POSIX errors travel as system 0, subsystem 3 with the errno as the code.

namespace platform::jqv {

inline constexpr uint32_t kJQVSystem = 0x3A;
inline constexpr uint32_t kJQVSubsystem = 2;
inline constexpr uint32_t kPOSIXSubsystem = 3;

constexpr uint32_t makeErrorCode(uint32_t system, uint32_t subsystem, uint32_t code) {
    return (system & 0x3F) << 26 | (subsystem & 0xFFF) << 14 | (code & 0x3FFF);
}
constexpr uint32_t errorSystem(uint32_t code) { return code >> 26; }
constexpr uint32_t errorSubsystem(uint32_t code) { return (code >> 14) & 0xFFF; }
constexpr uint32_t errorCode(uint32_t code) { return code & 0x3FFF; }

constexpr uint32_t jqvError(uint32_t code) { return makeErrorCode(kJQVSystem, kJQVSubsystem, code); }
constexpr uint32_t posixError(int errnum) {
    return makeErrorCode(0, kPOSIXSubsystem, uint32_t(errnum));
}
constexpr bool isJQVError(uint32_t code) {
    return errorSystem(code) == kJQVSystem && errorSubsystem(code) == kJQVSubsystem;
}
constexpr bool isPOSIXError(uint32_t code) {
    return errorSystem(code) == 0 && errorSubsystem(code) == kPOSIXSubsystem;
}

} // namespace platform::jqv

inline constexpr uint32_t kJQVErrorResultsUnusable = platform::jqv::jqvError(1); // 0xE8008001
inline constexpr uint32_t kJQVErrorNotSigned = platform::jqv::jqvError(2);
inline constexpr uint32_t kJQVErrorSignatureMalformed = platform::jqv::jqvError(3);
inline constexpr uint32_t kJQVErrorExecutableMalformed = platform::jqv::jqvError(4);
inline constexpr uint32_t kJQVErrorCodeModified = platform::jqv::jqvError(5);
inline constexpr uint32_t kJQVErrorResourcesModified = platform::jqv::jqvError(6);
inline constexpr uint32_t kJQVErrorSignatureInvalid = platform::jqv::jqvError(7);
inline constexpr uint32_t kJQVErrorSignerUntrusted = platform::jqv::jqvError(8);
inline constexpr uint32_t kJQVErrorAdHocNotAllowed = platform::jqv::jqvError(9);
inline constexpr uint32_t kJQVErrorNotInTrustCache = platform::jqv::jqvError(10);
inline constexpr uint32_t kJQVErrorNoProfile = platform::jqv::jqvError(11);
inline constexpr uint32_t kJQVErrorProfileExpired = platform::jqv::jqvError(12);
inline constexpr uint32_t kJQVErrorProfileWrongDevice = platform::jqv::jqvError(13);
inline constexpr uint32_t kJQVErrorProfileMalformed = platform::jqv::jqvError(14);
inline constexpr uint32_t kJQVErrorProfileUntrusted = platform::jqv::jqvError(15);
inline constexpr uint32_t kJQVErrorProfileNotInstalled = platform::jqv::jqvError(16);
inline constexpr uint32_t kJQVErrorEntitlementsNotAllowed = platform::jqv::jqvError(17);
inline constexpr uint32_t kJQVErrorBundleMalformed = platform::jqv::jqvError(18);
inline constexpr uint32_t kJQVErrorNoPlatformRoot = platform::jqv::jqvError(19);
inline constexpr uint32_t kJQVErrorSoftwareSignerRequired = platform::jqv::jqvError(20);
inline constexpr uint32_t kJQVErrorInvalidArgument = platform::jqv::jqvError(21);

// The library's text for one of its codes; POSIX codes get their system text, and anything
// else an "unknown" text with the value.
std::string JQVCopyErrorStringForErrorCode(uint32_t code);
