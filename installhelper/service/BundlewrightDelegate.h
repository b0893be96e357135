#pragma once

#include "installhelper/service/BundlewrightEnvironment.h"

#include <memory>

namespace platform::tube {
class Connection;
}

namespace installhelper {

// The listener's delegate: the entitlement gate. Stateless; what it builds for a connection
// works with the environment it was made with.
class BundlewrightDelegate {
public:
    explicit BundlewrightDelegate(const BundlewrightEnvironment& env) : env_(env) {}

    // Admits a peer whose "com.velbin.private.Bundlewright.allowed" is the boolean true and
    // exports a new service object on its connection; refuses (and logs) any other.
    bool listener_shouldAcceptNewConnection(
        const std::shared_ptr<platform::tube::Connection>& connection) const;

private:
    const BundlewrightEnvironment& env_;
};

} // namespace installhelper
