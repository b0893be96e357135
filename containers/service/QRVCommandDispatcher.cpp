#include "containers/service/QRVCommandDispatcher.h"

#include "containers/front/QRVClientConnection.h"
#include "containers/front/QRVError.h"
#include "containers/front/QRVLog.h"
#include "containers/front/QRVQueues.h"
#include "containers/service/QRVCommandTable.h"
#include "containers/service/QRVEntitlementGate.h"
#include "containers/service/QRVReplyContext.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Event.h"
#include "platform/tube/Listener.h"

namespace crated {

namespace {

uint64_t commandOf(const platform::tube::Message& message) {
    return requestUInt64ForKey(message.body(), kQRVCommandKey);
}

// The row's handler, when the command and the caller may use it; the error code otherwise.
void dispatch(uint64_t command, const platform::Dictionary& request,
              const std::shared_ptr<platform::tube::Connection>& connection,
              const std::shared_ptr<QRVReplyContext>& reply, uint64_t* error) {
    if (command >= kQRVCommandCount) {
        QRVLog(kQRVLogLevelError, "QRVProcessTUBEEvent", "Invalid command index: %lld",
               static_cast<long long>(command));
        *error = kQRVErrorInvalidCommand;
        return;
    }
    const QRVCommandRow& row = QRVCommandTable()[command];
    if (row.command != command) {
        QRVLog(kQRVLogLevelError, "QRVProcessTUBEEvent", "Invalid command at index %llu", command);
        *error = kQRVErrorInvalidCommand;
        return;
    }
    auto client =
        checkEntitlementsAndInitClientObject(QRVCallerIdentity::ofConnection(*connection), row);
    if (!client) {
        *error = kQRVErrorNotEntitled;
        return;
    }
    row.handler(request, reply, client, error);
    // The completion answers an accepted request of these rows.
    if (!row.dispatcherReplies && *error == kQRVErrorCodeSuccess)
        reply->markForCompletion();
}

} // namespace

void QRVProcessTUBEEvent(const std::shared_ptr<platform::tube::Connection>& connection,
                         const platform::tube::Event& event) {
    if (event.isError())
        return;
    const platform::tube::Message& message = event.message();
    const uint64_t command = commandOf(message);
    uint64_t error = kQRVErrorCodeSuccess;
    auto made = message.createReply();
    if (!made) {
        QRVLog(kQRVLogLevelError, "QRVProcessTUBEEvent", "Dictionary does not have reply context");
        connection->cancel();
        return;
    }
    auto reply = std::make_shared<QRVReplyContext>(std::move(*made), connection);
    dispatch(command, message.body(), connection, reply, &error);
    if (reply->awaitsCompletion())
        return;
    reply->send(error);
}

std::shared_ptr<platform::tube::Listener> QRVStartCommandService() {
    auto listener = platform::tube::Listener::create(kQRVServiceName, QRVListenerQueue());
    if (!listener) {
        QRVLog(kQRVLogLevelError, "main", "unable to start tube service!");
        return nullptr;
    }
    (*listener)->setNewConnectionHandler(
        [](std::shared_ptr<platform::tube::Connection> connection) {
            std::weak_ptr<platform::tube::Connection> weak = connection;
            connection->setEventHandler([weak](const platform::tube::Event& event) {
                if (auto strong = weak.lock())
                    QRVProcessTUBEEvent(strong, event);
            });
            connection->resume();
        });
    (*listener)->resume();
    return *listener;
}

} // namespace crated
