#pragma once

#include "containers/service/QRVCommandTable.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

namespace platform::tube {
class Connection;
}

namespace crated {

class QRVClientConnection;

// Who sent a request, as the kernel and the verified code signature of its executable say.
struct QRVCallerIdentity {
    pid_t pid = 0;
    uint32_t userId = 0;
    std::optional<std::string> signingIdentifier; // none when it could not be read
    platform::Error signingError;                 // why, when it could not
    std::optional<platform::Dictionary> entitlements;

    static QRVCallerIdentity ofConnection(const platform::tube::Connection& connection);
};

// When a caller last brought its caller-registered entitlements up to date: the code-signing
// mapping and its change count just before. Unchanged since, doing it again would store
// nothing.
struct QRVRegistrationMark {
    const void* mapping = nullptr;
    int64_t changes = -1;
};

// The client connection of a request to `row`, or null when the caller may not use the row.
// Keeps caller-registered entitlements up to date on the way, unless `mark` (when given)
// shows the code-signing database unchanged since the caller last did; it is updated then.
std::shared_ptr<QRVClientConnection>
checkEntitlementsAndInitClientObject(const QRVCallerIdentity& caller, const QRVCommandRow& row,
                                     QRVRegistrationMark* mark = nullptr);

} // namespace crated
