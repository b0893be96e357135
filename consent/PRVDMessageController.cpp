/*
 * Routes messages by the type string stored under kPRVDMessageTypeKey: sendMessage adds it and
 * hands the dictionary to the subclass's _sendMessage, and receivedMessage reads it to find the
 * handler that setIncomingMessageType registered. Registration and dispatch run as blocks on one
 * serial queue, which init() must have made first. The blocks hold a shared pointer to the
 * controller, so it must itself be owned by a shared_ptr.
 */
#include "consent/PRVDMessageController.h"

#include "consent/PRVDHopMessageController.h"
#include "consent/PRVLog.h"

#include <mutex>

namespace grantd {

std::shared_ptr<PRVDMessageController> PRVDMessageController::sharedMessageControllerForCurrentPlatform() {
    static std::once_flag once;
    static std::shared_ptr<PRVDMessageController>* shared = nullptr;
    // A failed create() is remembered too: the null pointer is stored, and later calls get it back
    // without a new try.
    std::call_once(once, [] {
        // Never destroyed: the messaging service calls into it until the exit.
        shared = new std::shared_ptr<PRVDMessageController>(PRVDHopMessageController::create());
    });
    return *shared;
}

bool PRVDMessageController::init() {
    queue_ = platform::dispatch::Queue::serial("PRVDHopMessageController");
    if (!queue_) {
        PRVSyncLog().error("%{public}s: Allocation failure: _queue %p, _messageTypesToHandlers: %p",
                           "-[PRVDMessageController init]", queue_.get(), &messageTypesToHandlers_);
        return false;
    }
    return true;
}

// Without a type the handler is not called, and only the nullopt tells the caller. A value already
// present under the type key is overwritten in the copy that is sent.
std::optional<std::string> PRVDMessageController::sendMessage(const platform::Dictionary& message,
                                                              const std::optional<std::string>& type,
                                                              SendHandler handler) {
    if (!type) {
        PRVSyncLog().error("%{public}s: received nil message type!",
                           "-[PRVDMessageController sendMessage:ofType:handler:]");
        return std::nullopt;
    }
    platform::Dictionary typed = message;
    typed[kPRVDMessageTypeKey] = *type;
    return _sendMessage(typed, std::move(handler));
}

std::optional<std::string> PRVDMessageController::_sendMessage(const platform::Dictionary&, SendHandler) {
    PRVSyncLog().error("Platform does not support sending messages!");
    return std::nullopt;
}

void PRVDMessageController::setIncomingMessageType(const std::optional<std::string>& type,
                                                   IncomingHandler handler) {
    if (!type) {
        PRVSyncLog().error("%{public}s:  nil message type!",
                           "-[PRVDMessageController setIncomingMessageType:handler:]");
        return;
    }
    auto self = shared_from_this();
    queue_->async([self, type = *type, handler = std::move(handler)] {
        if (handler)
            self->messageTypesToHandlers_[type] = handler;
        else
            self->messageTypesToHandlers_.erase(type);
    });
    // Queued after the block above, so the first handler is in the map before the transport starts
    // to deliver.
    static std::once_flag ready;
    std::call_once(ready, [self] { self->queue_->async([self] { self->_makeReadyToReceiveMessages(); }); });
}

void PRVDMessageController::receivedMessage(const platform::Dictionary& message, const std::string& from) {
    PRVSyncLog().debug("Incoming HOP message from %@: msg: %@", from, platform::Value(message).description());
    auto type = message.find(kPRVDMessageTypeKey);
    if (type == message.end() || !type->second.isString()) {
        PRVSyncLog().error("%{public}s: received message with no message type!",
                           "-[PRVDHopMessageController service:account:incomingMessage:fromID:context:]");
        return;
    }
    auto self = shared_from_this();
    queue_->async([self, message, name = type->second.asString()] {
        auto handler = self->messageTypesToHandlers_.find(name);
        if (handler == self->messageTypesToHandlers_.end()) {
            PRVSyncLog().error("%{public}s: No handler defined for incoming message type: %@",
                               "-[PRVDHopMessageController service:account:incomingMessage:fromID:context:]",
                               name);
            return;
        }
        // Runs on the queue that also delivers send acknowledgements, so a handler must not wait
        // here for one. It may register or remove handlers, because those changes are queued and
        // cannot touch the map during this call.
        handler->second(message);
    });
}

} // namespace grantd
