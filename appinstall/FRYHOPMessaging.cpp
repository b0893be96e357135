#include "appinstall/FRYHOPMessaging.h"

#include "appinstall/FRYErrors.h"
#include "appinstall/FRYLog.h"
#include "appinstall/FRYUtilities.h"
#include "platform/hop/HOPConstants.h"

#include <mutex>

namespace appinstall {

using platform::Dictionary;
using platform::Error;
namespace hop = platform::hop;

namespace {

constexpr const char* kInternalQueueLabel = "com.velbin.wareferry.HOPMessaging";
constexpr const char* kTransactionName = "com.wareferryd.HOPMesssaging.outstandingReply";
constexpr double kReplyGrace = 30.0;

struct Registry {
    std::shared_ptr<platform::dispatch::Queue> queue =
        platform::dispatch::Queue::serial("com.velbin.wareferry.MessagerRegistration");
    std::map<std::string, std::shared_ptr<FRYHOPMessaging>> messengers;
};

Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

} // namespace

FRYHOPMessaging::FRYHOPMessaging(std::shared_ptr<hop::HOPService> service)
    : internalQueue_(platform::dispatch::Queue::serial(kInternalQueueLabel)), service_(std::move(service)) {}

std::shared_ptr<FRYHOPMessaging> FRYHOPMessaging::initWithServiceName(const std::string& name) {
    auto service = hop::HOPService::initWithService(name);
    if (!service) {
        FRYLog(kFRYLogLevelError, "-[FRYHOPMessaging initWithServiceName:]", "Failed to create HOPService for %@", name);
        return nullptr;
    }
    return std::shared_ptr<FRYHOPMessaging>(new FRYHOPMessaging(std::move(service)));
}

std::shared_ptr<FRYHOPMessaging> FRYHOPMessaging::messagerWithHOPServiceName(const std::string& name) {
    std::shared_ptr<FRYHOPMessaging> out;
    registry().queue->sync([&] {
        auto& slot = registry().messengers[name];
        if (!slot)
            slot = initWithServiceName(name);
        out = slot;
        if (!slot)
            registry().messengers.erase(name);
    });
    return out;
}

void FRYHOPMessaging::setDelegate(std::weak_ptr<FRYHOPMessagingDelegate> delegate) {
    internalQueue_->sync([&] {
        delegate_ = std::move(delegate);
        if (serviceDelegateSet_)
            return;
        service_->addDelegate(weak_from_this(), internalQueue_);
        serviceDelegateSet_ = true;
    });
}

void FRYHOPMessaging::sendMessage(const Dictionary& message, const std::optional<std::string>&, int32_t priority,
                                  double timeout, const std::string& logDescription, ReplyHandler handleReply) {
    FRYRunTransactionalTask(internalQueue_, [self = shared_from_this(), message, priority, timeout, logDescription,
                                             handleReply = std::move(handleReply)] {
        self->_send(message, priority, timeout, logDescription, handleReply);
    });
}

void FRYHOPMessaging::_send(const Dictionary& message, int32_t priority, double timeout,
                            const std::string& logDescription, ReplyHandler handleReply) {
    static constexpr const char* function =
        "-[FRYHOPMessaging sendMessage:toDevice:withPriority:timeout:logDescription:handleReply:]_block_invoke";
    const Dictionary options{{hop::HOPSendMessageOptionTimeoutKey, timeout},
                             {hop::HOPSendMessageOptionForceLocalDeliveryKey, true},
                             {hop::HOPSendMessageOptionExpectsPeerResponseKey, bool(handleReply)},
                             {hop::HOPSendMessageOptionBypassTandraKey, true}};
    std::string identifier;
    Error error;
    if (!service_->sendMessage(message, {hop::HOPDefaultPairedDevice}, priority, options, &identifier, &error)) {
        if (handleReply)
            handleReply(std::nullopt, error);
        else
            FRYLog(kFRYLogLevelError, function, "Error occurred sending %@ message with no replyHandler: %@",
                   logDescription, error);
        return;
    }
    FRYLog(kFRYLogLevelNotice, function, "Sent %@ message with HOP UUID %@", logDescription, identifier);
    if (!handleReply)
        return;
    std::weak_ptr<FRYHOPMessaging> weak = weak_from_this();
    pendingReplies_[identifier] = FRYHOPReplyContext::initWithTimeout(
        timeout + kReplyGrace, internalQueue_, logDescription, identifier, std::move(handleReply),
        [weak, identifier] {
            if (auto self = weak.lock())
                self->_replyFinished(identifier);
        });
    if (pendingReplies_.size() == 1)
        transaction_ = platform::tube::Transaction::begin(kTransactionName);
}

void FRYHOPMessaging::_replyFinished(const std::string& identifier) {
    pendingReplies_.erase(identifier);
    if (!pendingReplies_.empty() || !transaction_)
        return;
    transaction_->end();
    transaction_.reset();
}

void FRYHOPMessaging::incomingMessage(hop::HOPService&, const std::string&, const Dictionary& message,
                                      const std::string& fromID, const hop::HOPMessageContext& context) {
    static constexpr const char* function = "-[FRYHOPMessaging service:account:incomingMessage:fromID:context:]";
    platform::dispatch::assertOnQueue(internalQueue_);
    if (!context.incomingResponseIdentifier.empty()) {
        auto it = pendingReplies_.find(context.incomingResponseIdentifier);
        if (it == pendingReplies_.end()) {
            FRYLog(kFRYLogLevelError, function, "Got message with ID %@ with response ID %@, but no reply handler available",
                   context.outgoingResponseIdentifier, context.incomingResponseIdentifier);
            return;
        }
        FRYLog(kFRYLogLevelNotice, function, "Received reply for message ID %@ with ID %@",
               context.incomingResponseIdentifier, context.outgoingResponseIdentifier);
        auto reply = it->second;
        reply->runReplyHandlerWithMessage(FRYHOPMessage(message, context, fromID), std::nullopt);
        return;
    }
    auto delegate = delegate_.lock();
    if (!delegate) {
        FRYLog(kFRYLogLevelError, function, "Got message from %@ with id %@ with no delegate set", fromID,
               context.outgoingResponseIdentifier);
        return;
    }
    FRYLog(kFRYLogLevelNotice, function, "Received message with ID %@", context.outgoingResponseIdentifier);
    delegate->incomingMessage(FRYHOPMessage(message, context, fromID), fromID);
}

void FRYHOPMessaging::didSendWithSuccess(hop::HOPService&, const std::string&, const std::string& identifier,
                                         bool success, const std::optional<Error>& error) {
    if (success)
        return;
    const Error failure = error.value_or(Error(FRYErrorDomain, kFRYErrorGeneric));
    auto it = pendingReplies_.find(identifier);
    if (it == pendingReplies_.end()) {
        FRYLog(kFRYLogLevelError, "-[FRYHOPMessaging service:account:identifier:didSendWithSuccess:error:]",
               "Error occurred sending message %@: %@", identifier, failure);
        return;
    }
    auto reply = it->second;
    reply->runReplyHandlerWithMessage(std::nullopt, failure);
}

void FRYHOPMessaging::sendResponse(const Dictionary& response, const FRYHOPMessage& toMessage, int32_t priority,
                                   double timeout, const std::string& logDescription) {
    static constexpr const char* function =
        "-[FRYHOPMessaging sendResponse:toMessage:withPriority:timeout:logDescription:]";
    if (!toMessage.hopContext().expectsPeerResponse) {
        FRYLog(kFRYLogLevelError, function, "Reply attempted to message that did not expect peer response: %@ -> %@",
               platform::Value(toMessage.message()), platform::Value(response));
        return;
    }
    FRYRunTransactionalTask(internalQueue_, [self = shared_from_this(), response, toMessage, priority, timeout,
                                             logDescription] {
        const std::string& answering = toMessage.hopContext().outgoingResponseIdentifier;
        if (answering.empty()) {
            FRYLog(kFRYLogLevelError, function, "Failed to get response ID from original message id %@; dropping reply",
                   toMessage.hopContext().incomingResponseIdentifier);
            return;
        }
        const Dictionary options{{hop::HOPSendMessageOptionTimeoutKey, timeout},
                                 {hop::HOPSendMessageOptionForceLocalDeliveryKey, true},
                                 {hop::HOPSendMessageOptionPeerResponseIdentifierKey, answering}};
        std::string identifier;
        Error error;
        if (!self->service_->sendMessage(response, {toMessage.fromID()}, priority, options, &identifier, &error))
            FRYLog(kFRYLogLevelError, function, "Failed to send response with ID %@ to message with ID %@", identifier,
                   answering);
        else
            FRYLog(kFRYLogLevelNotice, function, "Sent %@ message with HOP UUID %@", logDescription, identifier);
    });
}

} // namespace appinstall
