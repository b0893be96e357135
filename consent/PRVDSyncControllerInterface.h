#pragma once

#include "platform/foundation/Value.h"

#include <string>

// What the rest of the daemon asks of the consent sync with the phone. The controller may be
// none (no sync in this run), and every user checks for that.
namespace grantd {

class PRVDSyncControllerInterface {
public:
    virtual ~PRVDSyncControllerInterface() = default;

    virtual bool isSyncingEnabled() = 0;
    virtual void syncAccessUpdateForServiceIdentifier(const std::string& service,
                                                      const std::string& client, int clientType,
                                                      int accessStatus, int updateType) = 0;
    virtual void willShutdown() = 0;
    virtual void testSyncStatus() = 0;
    virtual void testSyncSet(const platform::Dictionary& request) = 0;
    virtual void testMemoryPressureCritical() = 0;
};

} // namespace grantd
