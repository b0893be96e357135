/*
 * Opens a new connection for each message, with all of them sharing one serial queue, and reduces
 * the reply to a yes or no for the caller's callback once the connection is cancelled.
 */
#include "platform/simkernel/server/PortSender.h"

#include "platform/simkernel/NotificationPort.h"
#include "platform/simkernel/SimKernelProtocol.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Event.h"

#include <cstring>

namespace platform::simkernel {

PortSender::PortSender() : queue_(dispatch::Queue::serial("com.velbin.simkernel.ports")) {}

static Data messageBytes(int32_t id, uint32_t word0, uint32_t word1) {
    KeyStoreNotificationMessage message;
    message.header.size = sizeof(message);
    message.header.id = id;
    message.word0 = word0;
    message.word1 = word1;
    Data bytes(sizeof(message));
    std::memcpy(bytes.data(), &message, sizeof(message));
    return bytes;
}

void PortSender::send(const std::string& portName, int32_t id, uint32_t word0, uint32_t word1,
                      std::function<void(bool)> done) {
    auto connection = tube::Connection::create(portName, queue_);
    connection->setEventHandler([](const tube::Event&) {});
    connection->resume();
    Dictionary message{{protocol::kMessage, messageBytes(id, word0, word1)}};
    // The lambda holds the connection, so it stays alive until the reply arrives after send() has
    // returned. An error event, a reply without a return value and a nonzero return value all
    // count as not taken.
    connection->sendWithReply(
        std::move(message), queue_, [connection, done = std::move(done)](const tube::Event& event) {
            bool taken = event.isMessage() && event.message().find(protocol::kReturn) &&
                         event.message().find(protocol::kReturn)->asInt() == 0;
            connection->cancel();
            done(taken);
        });
}

} // namespace platform::simkernel
