#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::tetherlink {

inline constexpr const char* kTQErrorDomain = "TQErrorDomain";
// A received code outside the table, kept in the generic error that stands for it.
inline constexpr const char* kTQReceivedErrorCodeKey = "TQReceivedErrorCode";

// The codes of the framework's domain, 7001 to 7017.
enum TQErrorCode : int64_t {
    TQErrorGenericError = 7001,
    TQErrorDeviceNotPaired = 7002,
    TQErrorWatchAppNotInstalled = 7003,
    TQErrorCompanionAppNotInstalled = 7004,
    TQErrorInvalidParameter = 7005,
    TQErrorPayloadTooLarge = 7006,
    TQErrorNotReachable = 7007,
    TQErrorPayloadUnsupportedTypes = 7008,
    TQErrorMessageDeliveryFailed = 7009,
    TQErrorInsufficientSpace = 7010,
    TQErrorSessionInactive = 7011,
    TQErrorTransferTimedOut = 7012,
    TQErrorFileAccessDenied = 7013,
    TQErrorStalePairingIdentifier = 7014,
    TQErrorMessageReplyFailed = 7015,
    TQErrorMessageReplyTimedOut = 7016,
    TQErrorCompanionNotReady = 7017,
};

// The description of a code of the table; null for any other code.
const char* TQErrorDescription(int64_t code);

// An error of the domain with the code's description (and the given details; a description
// among them wins).
Error tqErrorWithCode(int64_t code);
Error tqErrorWithCode(int64_t code, Dictionary userInfo);
// The error for a code that arrived from the phone: null for 0 (success), the code's error
// for a code of the table, else the generic error carrying the received code.
std::optional<Error> tqErrorFromReceivedCode(int64_t code);

} // namespace platform::tetherlink
