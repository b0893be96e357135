#pragma once

#include "platform/foundation/Value.h"

#include <string>

// The consent sync with the phone. Until it is built the shared controller is none, and every
// user checks for that.
namespace grantd {

class PRVDSyncController {
public:
    virtual ~PRVDSyncController() = default;

    static PRVDSyncController* sharedSyncController() { return nullptr; }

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
