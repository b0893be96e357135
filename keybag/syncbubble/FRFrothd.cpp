#include "keybag/syncbubble/FRFrothd.h"

#include "platform/tube/Interface.h"

namespace lockvaultd {

std::shared_ptr<const platform::tube::Interface> FRFrothdInterface() {
    using platform::tube::Interface;
    using platform::tube::Method;
    static auto* shared = new std::shared_ptr<const Interface>(
        Interface::withProtocol("FRFrothd", {Method::oneWay(kFRBubbleShouldPopSelector, {})}));
    return *shared;
}

} // namespace lockvaultd
