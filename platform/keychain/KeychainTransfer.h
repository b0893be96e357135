#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <string>

// The security library's keychain hand-offs between users. What the keychain does with them
// is the platform's business; here each call is recorded under the device root (kCallsFile,
// an array of dictionaries in call order) so that tests and tools can see what was asked.
namespace platform::keychain {

inline constexpr const char* kCallsFile = "/.sim/keychain/calls.plist";
// Keys of a recorded call.
inline constexpr const char* kFunctionKey = "function";
inline constexpr const char* kUidKey = "uid";
inline constexpr const char* kServicesKey = "services";
inline constexpr const char* kFlagsKey = "flags";

inline constexpr const char* kSyncBubbleTransfer = "_VSSyncBubbleTransfer";
inline constexpr const char* kSystemKeychainTransfer = "_VSSystemKeychainTransfer";
inline constexpr const char* kSyncDeleteUserViews = "_VSSyncDeleteUserViews";

// The bootstrap-service names a user's sync bubble may run; 1 on success.
int _VSSyncBubbleTransfer(const Array& services, uint32_t uid, int flags);
// Moves the system keychain to the multi-user layout; 1 on success.
int _VSSystemKeychainTransfer(int flags);
// Drops a removed user's keychain views; non-zero on success.
int _VSSyncDeleteUserViews(uint32_t uid, int flags);

// Every call recorded under the current root, oldest first.
Array recordedCalls();

// The fault a test arms (simkernel's armFault) to make a call fail (recorded all the same,
// with "failed" true): kFaultPrefix + the function's name.
inline constexpr const char* kFaultPrefix = "keychain.";

} // namespace platform::keychain
