#pragma once

#include "consent/Client.h"
#include "consent/PRVEntitlementGates.h"

#include <memory>

// What the request handlers work with: the database and its row operations, the application
// registry, the gates, where clients are identified from, and the sync controller (none
// until sync runs).
namespace grantd {

class PRVAccessRows;
class PRVApplicationRegistry;
class PRVDatabase;
class PRVDSyncControllerInterface;

struct PRVOperationContext {
    PRVDatabase& db;
    PRVAccessRows& rows;
    std::shared_ptr<const PRVApplicationRegistry> apps;
    PRVEntitlementGates gates;
    PRVClientSources clients;
    PRVDSyncControllerInterface* sync = nullptr;
};

} // namespace grantd
