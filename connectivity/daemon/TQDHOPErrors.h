#pragma once

#include "platform/foundation/Error.h"

#include <optional>
#include <string>

namespace connectivity {

// The connectivity error an app sees for an error of the device-to-device service: codes 18,
// 23, 38 and 27 anywhere down the chain of underlying errors have their own, anything else of
// that domain is the generic one; the service's error is kept as the underlying error. Errors
// of other domains, and none, pass unchanged.
std::optional<platform::Error> TQErrorForHOPError(const std::optional<platform::Error>& error);

// The error that stops an app's send before it goes: 7014 when the app's pairing identifier
// is not the active one (none is never it), else 7001 while the service is unavailable.
std::optional<platform::Error> errorIfPreconditionsNotSatisfied(bool serviceAvailable,
                                                               const std::optional<std::string>& systemPairingID,
                                                               const std::optional<std::string>& clientPairingID);

} // namespace connectivity
