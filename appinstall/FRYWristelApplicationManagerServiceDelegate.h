#pragma once

#include <memory>

namespace platform::tube {
class Connection;
}

namespace appinstall {

// The application-manager listener's delegate: every connection is accepted and gets a client
// object of its own; the entitlement gate is per request.
class FRYWristelApplicationManagerServiceDelegate {
public:
    bool listener_shouldAcceptNewConnection(const std::shared_ptr<platform::tube::Connection>& connection) const;
};

} // namespace appinstall
