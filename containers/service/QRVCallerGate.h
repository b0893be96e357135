#pragma once

#include "containers/service/QRVCommandTable.h"
#include "containers/service/QRVEntitlementGate.h"

#include <memory>
#include <mutex>
#include <optional>

namespace platform::tube {
class Connection;
class Peer;
} // namespace platform::tube

namespace crated {

class QRVClientConnection;

// The entitlement gate of one client connection. Its peer does not change while it is
// connected, so the caller's identity is read once per peer, and its caller-registered
// entitlements are brought up to date again only once the code-signing database changed.
// Every request still gets its own client object: handlers change theirs.
class QRVCallerGate {
public:
    std::shared_ptr<QRVClientConnection> clientFor(const platform::tube::Connection& connection,
                                                   const QRVCommandRow& row);

private:
    std::mutex lock_;
    std::shared_ptr<const platform::tube::Peer> peer_;
    std::optional<QRVCallerIdentity> caller_;
    QRVRegistrationMark mark_;
};

} // namespace crated
