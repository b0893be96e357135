#include "containers/service/QRVCommandDispatcher.h"

#include "containers/front/QRVClientConnection.h"
#include "containers/front/QRVError.h"
#include "containers/front/QRVLog.h"
#include "containers/front/QRVQueues.h"
#include "containers/service/QRVCallerGate.h"
#include "containers/service/QRVCommandTable.h"
#include "containers/service/QRVReplyContext.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Event.h"

namespace crated {

namespace {

// The row's handler, when the command and the caller may use it; the error code otherwise.
void dispatch(const QRVEnvironment& env, QRVCallerGate& gate, const QRVRequest& request,
              const std::shared_ptr<platform::tube::Connection>& connection,
              const std::shared_ptr<QRVReplyContext>& reply, uint64_t* error) {
    const uint64_t command = request.get<QRVRequestNumber>(kQRVCommandKey).value_or(0);
    const QRVCommandRow* found = QRVCommandTable().find(command);
    if (!found) {
        QRVLog(kQRVLogLevelError, "QRVProcessTUBEEvent", "Invalid command index: %lld",
               static_cast<long long>(command));
        *error = kQRVErrorInvalidCommand;
        return;
    }
    const QRVCommandRow& row = *found;
    auto client = gate.clientFor(*connection, row);
    if (!client) {
        *error = kQRVErrorNotEntitled;
        return;
    }
    row.handler(env, request, reply, client, error);
    // The completion answers an accepted request of these rows.
    if (!row.dispatcherReplies && *error == kQRVErrorCodeSuccess)
        reply->markForCompletion();
}

} // namespace

void QRVProcessTUBEEvent(const QRVEnvironment& env, QRVCallerGate& gate,
                         const std::shared_ptr<platform::tube::Connection>& connection,
                         const platform::tube::Event& event) {
    if (event.isError())
        return;
    const platform::tube::Message& message = event.message();
    uint64_t error = kQRVErrorCodeSuccess;
    auto made = message.createReply();
    if (!made) {
        QRVLog(kQRVLogLevelError, "QRVProcessTUBEEvent", "Dictionary does not have reply context");
        connection->cancel();
        return;
    }
    auto reply = std::make_shared<QRVReplyContext>(std::move(*made), connection);
    dispatch(env, gate, QRVRequest(message.body()), connection, reply, &error);
    if (reply->awaitsCompletion())
        return;
    reply->send(error);
}

} // namespace crated
