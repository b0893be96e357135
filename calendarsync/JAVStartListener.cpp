/*
 * Creates a listener for the service and gives it its delegate before resuming it, so the first
 * connection already finds one; a failed creation is logged and gives null.
 */
#include "calendarsync/JAVStartListener.h"

#include "calendarsync/JAVDaemonLog.h"

std::shared_ptr<platform::tube::Listener>
JAVStartListener(const char* service, std::shared_ptr<platform::tube::ListenerDelegate> delegate) {
    auto listener = platform::tube::Listener::create(service);
    if (!listener) {
        JAVDaemonLog().error("Cannot listen on %{public}@: %{public}@", service,
                             listener.error().description());
        return nullptr;
    }
    (*listener)->setDelegate(std::move(delegate));
    (*listener)->resume();
    return *listener;
}
