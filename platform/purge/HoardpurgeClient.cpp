/*
 * Wraps each request in a dictionary and exchanges it for one reply over a connection of its own.
 * The named operations and notify all end in send, which blocks the calling thread until the reply
 * or an error arrives.
 */
#include "platform/purge/HoardpurgeClient.h"

#include "platform/purge/HoardpurgeKeys.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Event.h"

namespace platform::purge {

Dictionary HoardpurgeClient::operationInfo(int64_t urgency,
                                           const std::optional<std::string>& volume,
                                           std::optional<int64_t> amount) {
    Dictionary info{{kHoardpurgeUrgencyKey, urgency}};
    if (volume)
        info[kHoardpurgeVolumeKey] = *volume;
    // Presence decides, so an amount of 0 is still sent, while purgeable, which passes none, sends
    // no amount key.
    if (amount)
        info[kHoardpurgeAmountKey] = *amount;
    return info;
}

Result<Dictionary> HoardpurgeClient::purgeable(int64_t urgency,
                                               const std::optional<std::string>& volume) const {
    return operation(kHoardpurgePurgeableOperation, Value(operationInfo(urgency, volume)));
}

Result<Dictionary> HoardpurgeClient::purge(int64_t urgency,
                                           const std::optional<std::string>& volume,
                                           int64_t amount) const {
    return operation(kHoardpurgePurgeOperation, Value(operationInfo(urgency, volume, amount)));
}

Result<Dictionary> HoardpurgeClient::cancel() const {
    return operation(kHoardpurgeCancelOperation, Value(Dictionary{}));
}

// Nests the info under its name: purge with urgency 2 and amount 500 sends the operations key
// holding the purge operation, which holds those two values and the volume if given.
Result<Dictionary> HoardpurgeClient::operation(const std::string& name, Value info) const {
    return send(Dictionary{{kHoardpurgeOperationsKey, Dictionary{{name, std::move(info)}}}});
}

// The body of a successful reply is dropped; only a connection error reaches the caller.
Status HoardpurgeClient::notify(const Dictionary& info) const {
    auto reply = send(Dictionary{{kHoardpurgeNotificationKey, info}});
    if (!reply.ok())
        return reply.error();
    return {};
}

Result<Dictionary> HoardpurgeClient::send(Dictionary request) const {
    auto connection = tube::Connection::create(serviceName_);
    // The handler does nothing because the reply and its errors come back from the synchronous
    // send; it is set before resume, which starts event delivery.
    connection->setEventHandler([](const tube::Event&) {});
    connection->resume();
    tube::Event event = connection->sendWithReplySync(std::move(request));
    // Cancelled before the reply is examined, so the connection is closed on both the error and
    // the success path.
    connection->cancel();
    if (event.isError())
        return event.error();
    return event.message().body();
}

} // namespace platform::purge
