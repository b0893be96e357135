#pragma once

#include "platform/tetherlink/TQTUBEProtocols.h"
#include "platform/tube/Interface.h"
#include "platform/tube/Protocol.h"

#include <memory>

namespace platform::tetherlink {

// The private service's two interfaces, for the daemon and its one privileged client.
class TQPrivateTUBEManager {
public:
    static std::shared_ptr<const tube::Interface> privateDaemonInterface() {
        return tube::interfaceOf<TQTUBEPrivateManagerDaemonProtocol>();
    }
    static std::shared_ptr<const tube::Interface> privateClientInterface() {
        return tube::interfaceOf<TQTUBEPrivateManagerClientProtocol>();
    }
};

} // namespace platform::tetherlink
