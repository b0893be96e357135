#include "platform/tetherlink/TQError.h"

#include <array>

namespace platform::tetherlink {

namespace {

struct ErrorRow {
    int64_t code;
    const char* description;
};

constexpr std::array<ErrorRow, 17> kErrors{{
    {TQErrorGenericError, "The connectivity service is unavailable."},
    {TQErrorDeviceNotPaired, "The device is not paired."},
    {TQErrorWatchAppNotInstalled, "The watch app is not installed."},
    {TQErrorCompanionAppNotInstalled, "The companion app is not installed."},
    {TQErrorInvalidParameter, "A parameter is not valid."},
    {TQErrorPayloadTooLarge, "The payload is too large."},
    {TQErrorNotReachable, "The counterpart app is not reachable."},
    {TQErrorPayloadUnsupportedTypes, "The payload holds unsupported types."},
    {TQErrorMessageDeliveryFailed, "The message could not be delivered."},
    {TQErrorInsufficientSpace, "There is not enough space."},
    {TQErrorSessionInactive, "The session is not active."},
    {TQErrorTransferTimedOut, "The transfer timed out."},
    {TQErrorFileAccessDenied, "The file could not be accessed."},
    {TQErrorStalePairingIdentifier, "The pairing identifier is not the active one."},
    {TQErrorMessageReplyFailed, "The reply could not be delivered."},
    {TQErrorMessageReplyTimedOut, "The reply timed out."},
    {TQErrorCompanionNotReady, "The paired device is not ready."},
}};

} // namespace

const char* TQErrorDescription(int64_t code) {
    for (const ErrorRow& row : kErrors)
        if (row.code == code)
            return row.description;
    return nullptr;
}

Error tqErrorWithCode(int64_t code) {
    return tqErrorWithCode(code, {});
}

Error tqErrorWithCode(int64_t code, Dictionary userInfo) {
    const char* description = TQErrorDescription(code);
    if (description)
        userInfo.try_emplace(kErrorDescriptionKey, description);
    return Error(kTQErrorDomain, code, std::move(userInfo));
}

std::optional<Error> tqErrorFromReceivedCode(int64_t code) {
    if (code == 0)
        return std::nullopt;
    if (TQErrorDescription(code))
        return tqErrorWithCode(code);
    return tqErrorWithCode(TQErrorGenericError, Dictionary{{kTQReceivedErrorCodeKey, Value(code)}});
}

} // namespace platform::tetherlink
