#include "keybag/syncbubble/FRFrothd.h"

#include "platform/tube/Interface.h"

namespace lockvaultd {

std::shared_ptr<const platform::tube::Interface> FRFrothdInterface() {
    return platform::tube::interfaceOf<FRFrothdProtocol>();
}

} // namespace lockvaultd
