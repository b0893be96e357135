/*
 * Carries messages to and from the paired device over the HOP service. _sendMessage files the send
 * handler under the identifier the service gave, and didSendWithSuccess later takes it out and
 * calls it with the outcome; incoming messages go straight on to receivedMessage of the base
 * class. The handler map has no lock. Service callbacks arrive on a global queue, so code that
 * reads or changes the map first hops onto the serial queue() that init() makes.
 */
#include "consent/PRVDHopMessageController.h"

#include "consent/PRVLog.h"
#include "platform/hop/HOPConstants.h"

namespace grantd {

std::shared_ptr<PRVDHopMessageController> PRVDHopMessageController::create() {
    return createWithService(platform::hop::HOPService::initWithService(kPRVDHopMessageService));
}

std::shared_ptr<PRVDHopMessageController>
PRVDHopMessageController::createWithService(std::shared_ptr<platform::hop::HOPService> service) {
    // The constructor is private, so std::make_shared cannot reach it. init() has to succeed
    // before the controller is handed out, since queue() is null until then.
    std::shared_ptr<PRVDHopMessageController> controller(new PRVDHopMessageController());
    if (!controller->init())
        return nullptr;
    controller->hopService_ = std::move(service);
    if (!controller->hopService_) {
        PRVSyncLog().error("%{public}s: Allocation failure: _idsService: %p, _messageIdsToHandlers: %p",
                           "-[PRVDHopMessageController init]", controller->hopService_.get(),
                           &controller->messageIdsToHandlers_);
        return nullptr;
    }
    return controller;
}

// When the service refuses the message, the handler runs at once on the caller's thread and
// nullopt comes back. Otherwise the handler waits in the map and later runs on queue().
std::optional<std::string> PRVDHopMessageController::_sendMessage(const platform::Dictionary& message,
                                                                  SendHandler handler) {
    std::string identifier;
    platform::Error error;
    const bool sent = hopService_->sendMessage(message, {platform::hop::HOPDefaultPairedDevice},
                                               platform::hop::kHOPPriorityHigh, {}, &identifier, &error);
    PRVSyncLog().debug("%s: HOP message send status: %s - %@", "-[PRVDHopMessageController _sendMessage:handler:]",
                       sent ? "Success" : "Failed", sent ? identifier : error.description());
    if (!sent) {
        if (handler)
            handler(error);
        return std::nullopt;
    }
    auto self = std::static_pointer_cast<PRVDHopMessageController>(shared_from_this());
    queue()->async([self, identifier, handler = std::move(handler)] {
        if (handler)
            self->messageIdsToHandlers_[identifier] = handler;
    });
    return identifier;
}

// The erase is queued behind the insert that _sendMessage queued before it returned the
// identifier, so it cannot run too early. An acknowledgement that comes later finds no handler and
// is only logged.
void PRVDHopMessageController::forgetSendHandler(const std::string& identifier) {
    auto self = std::static_pointer_cast<PRVDHopMessageController>(shared_from_this());
    queue()->async([self, identifier] { self->messageIdsToHandlers_.erase(identifier); });
}

void PRVDHopMessageController::_makeReadyToReceiveMessages() {
    auto self = std::static_pointer_cast<PRVDHopMessageController>(shared_from_this());
    // The pointer is weak because the controller owns the service; a strong one held there would
    // keep both alive for good.
    hopService_->addDelegate(std::weak_ptr<platform::hop::HOPServiceDelegate>(self),
                             platform::dispatch::globalQueue(platform::dispatch::QoS::UserInitiated));
}

void PRVDHopMessageController::incomingMessage(platform::hop::HOPService&, const std::string&,
                                               const platform::Dictionary& message,
                                               const std::string& fromID,
                                               const platform::hop::HOPMessageContext&) {
    receivedMessage(message, fromID);
}

void PRVDHopMessageController::didSendWithSuccess(platform::hop::HOPService&, const std::string&,
                                                  const std::string& identifier, bool success,
                                                  const std::optional<platform::Error>& error) {
    PRVSyncLog().debug("HOP message didSendWithSuccess: %s: %@", success ? "Success" : "Failed",
                       success ? std::string() : (error ? error->description() : std::string()));
    auto self = std::static_pointer_cast<PRVDHopMessageController>(shared_from_this());
    queue()->async([self, identifier, success, error] {
        auto it = self->messageIdsToHandlers_.find(identifier);
        if (it == self->messageIdsToHandlers_.end()) {
            PRVSyncLog().error("%{public}s: No outgoing message handler for message id: %@",
                               "-[PRVDHopMessageController service:account:identifier:didSendWithSuccess:error:]",
                               identifier);
            return;
        }
        // Taken out and erased before the call, so a stored handler runs at most once.
        auto handler = std::move(it->second);
        self->messageIdsToHandlers_.erase(it);
        // Handlers read nullopt as success, so a failure that came without an error must be given
        // one: success false and no error becomes kHOPErrorNotDelivered.
        handler(success ? std::nullopt
                        : std::optional<platform::Error>(error.value_or(platform::Error(
                              platform::hop::HOPErrorDomain, platform::hop::kHOPErrorNotDelivered))));
    });
}

} // namespace grantd
