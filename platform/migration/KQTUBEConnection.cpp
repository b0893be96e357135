#include "platform/migration/KQTUBEConnection.h"

#include "platform/tube/Event.h"

namespace platform::migration {

KQTUBEConnection::KQTUBEConnection(std::shared_ptr<platform::tube::Connection> connection)
    : connection_(std::move(connection)) {}

void KQTUBEConnection::resume() {
    // The handlers own the proxy; the connection releases them once it is invalid.
    auto self = shared_from_this();
    connection_->setEventHandler([self](const platform::tube::Event& event) {
        if (event.isMessage())
            self->handleMessage(event.message());
    });
    connection_->setInterruptionHandler([self] { self->connectionInterrupted(); });
    connection_->setInvalidationHandler([self] { self->connectionInvalidated(); });
    connection_->resume();
}

} // namespace platform::migration
