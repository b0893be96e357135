#include "keybag/service/LVTUBEListener.h"

#include "keybag/front/LVLog.h"
#include "keybag/service/LVTUBEProtocol.h"
#include "platform/tube/Connection.h"

namespace lockvaultd {

LVTUBEListener::LVTUBEListener(const LVEnvironment& env)
    : service_(env), exported_(service_.exportedObject()) {}

bool LVTUBEListener::shouldAcceptNewConnection(
    platform::tube::Listener&, const std::shared_ptr<platform::tube::Connection>& connection) {
    connection->setExportedInterface(lv_tube_interface());
    connection->setExportedObject(exported_);
    connection->resume();
    return true;
}

bool start_keybag_tube_listener(const LVEnvironment& env) {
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
    delegate = std::make_shared<LVTUBEListener>(env);
    listener = *made;
    listener->setDelegate(delegate);
    listener->resume();
    return true;
}

} // namespace lockvaultd
