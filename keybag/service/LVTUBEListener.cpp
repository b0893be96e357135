#include "keybag/service/LVTUBEListener.h"

#include "keybag/front/LVHooks.h"
#include "keybag/front/LVLog.h"
#include "keybag/service/LVTUBEProtocol.h"
#include "keybag/service/LVTUBEService.h"
#include "platform/tube/Connection.h"

namespace lockvaultd {

bool LVTUBEListener::shouldAcceptNewConnection(
    platform::tube::Listener&, const std::shared_ptr<platform::tube::Connection>& connection) {
    connection->setExportedInterface(lv_tube_interface());
    connection->setExportedObject(LVTUBEService::sharedService().exportedObject());
    connection->resume();
    return true;
}

bool start_keybag_tube_listener() {
    static std::shared_ptr<LVTUBEListener> delegate;
    static std::shared_ptr<platform::tube::Listener> listener;
    if (listener)
        return true;
    auto made = platform::tube::Listener::create(kLVTUBEServiceName);
    if (!made.ok()) {
        lockvaultd_log("start_keybag_tube_listener", "cannot serve %s: %s", kLVTUBEServiceName,
                       made.error().description());
        return false;
    }
    delegate = std::make_shared<LVTUBEListener>();
    listener = *made;
    listener->setDelegate(delegate);
    listener->resume();
    return true;
}

} // namespace lockvaultd

namespace lockvaultd {

void startKeybagServiceListener() {
    start_keybag_tube_listener();
}

} // namespace lockvaultd
