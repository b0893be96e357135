/*
 * Chooses the connectivity error an app gets, either from an error of the device-to-device service
 * or from checks made before a send. The conversion looks up the chain of underlying errors in a
 * small table; the precondition check depends on its arguments alone.
 */
#include "connectivity/daemon/TQDHOPErrors.h"

#include "connectivity/daemon/TQDDaemonLog.h"
#include "platform/hop/HOPConstants.h"
#include "platform/tetherlink/TQError.h"

#include <array>
#include <memory>

namespace connectivity {

namespace {

using namespace platform::tetherlink;

struct HOPErrorRow {
    int64_t hopCode;
    int64_t tqCode;
};

constexpr std::array<HOPErrorRow, 4> kHOPErrorRows{{
    {platform::hop::kHOPErrorNoDevice, TQErrorMessageDeliveryFailed},
    {platform::hop::kHOPErrorTimedOut, TQErrorCompanionNotReady},
    {platform::hop::kHOPErrorInactiveDevice, TQErrorCompanionNotReady},
    {platform::hop::kHOPErrorNotDelivered, TQErrorMessageReplyFailed},
}};

std::optional<int64_t> mappedCode(int64_t hopCode) {
    for (const auto& row : kHOPErrorRows)
        if (row.hopCode == hopCode)
            return row.tqCode;
    return std::nullopt;
}

} // namespace

std::optional<platform::Error> TQErrorForHOPError(const std::optional<platform::Error>& error) {
    if (!error || error->domain() != platform::hop::HOPErrorDomain)
        return error;
    int64_t code = TQErrorGenericError;
    // Goes from the outermost error inward and stops at the first code with a row, so an outer
    // match wins over a deeper one. An outer code without a row that wraps kHOPErrorTimedOut gives
    // TQErrorCompanionNotReady; a chain with no match keeps the generic code.
    for (const platform::Error* e = &*error; e; e = e->underlyingError().get()) {
        if (auto mapped = mappedCode(e->code())) {
            code = *mapped;
            break;
        }
    }
    const platform::Error made = tqErrorWithCode(code);
    // Rebuilt from the parts of the plain error so that a copy of the service's error can be
    // attached beneath it.
    platform::Error result(made.domain(), made.code(), made.userInfo(), std::make_shared<platform::Error>(*error));
    if (code != TQErrorGenericError)
        daemonLog().notice("error: (%{public}@) converted to (%{public}@)", error->description(), result.description());
    return result;
}

std::optional<platform::Error> errorIfPreconditionsNotSatisfied(bool serviceAvailable,
                                                               const std::optional<std::string>& systemPairingID,
                                                               const std::optional<std::string>& clientPairingID) {
    std::optional<platform::Error> error;
    // The pairing check runs second and overwrites this error, so an unavailable service together
    // with a stale identifier gives TQErrorStalePairingIdentifier.
    if (!serviceAvailable)
        error = tqErrorWithCode(TQErrorGenericError);
    // An app that names no pairing identifier never matches the active one.
    if (!clientPairingID || clientPairingID != systemPairingID)
        error = tqErrorWithCode(TQErrorStalePairingIdentifier);
    return error;
}

} // namespace connectivity
