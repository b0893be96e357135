#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "appinstall/FRYHOPMessage.h"
#include "appinstall/FRYHOPReplyContext.h"
#include "platform/dispatch/Queue.h"
#include "platform/hop/HOPService.h"
#include "platform/tube/Transaction.h"

namespace appinstall {

// Hears every message that is not a reply, on the messenger's internal queue.
class FRYHOPMessagingDelegate {
public:
    virtual ~FRYHOPMessagingDelegate() = default;
    virtual void incomingMessage(const FRYHOPMessage& message, const std::string& fromDevice) = 0;
};

// Request and reply over one device-to-device service: each request's reply handler runs
// exactly once (the reply, a send error, or a time-out), received requests can be answered,
// and everything else goes to the delegate. One per service name per process; a transaction
// is held while any request waits. Everything runs on the internal queue.
class FRYHOPMessaging : public platform::hop::HOPServiceDelegate,
                        public std::enable_shared_from_this<FRYHOPMessaging> {
public:
    using ReplyHandler = FRYHOPReplyContext::ReplyBlock;

    // The registered messenger of the name, made and registered on first use; null (and
    // nothing registered) when its service cannot be made.
    static std::shared_ptr<FRYHOPMessaging> messagerWithHOPServiceName(const std::string& name);
    static std::shared_ptr<FRYHOPMessaging> initWithServiceName(const std::string& name);

    void setDelegate(std::weak_ptr<FRYHOPMessagingDelegate> delegate);
    // To the default paired device; `device` is accepted for the callers' spelling only.
    void sendMessage(const platform::Dictionary& message, const std::optional<std::string>& device, int32_t priority,
                     double timeout, const std::string& logDescription, ReplyHandler handleReply);
    void sendResponse(const platform::Dictionary& response, const FRYHOPMessage& toMessage, int32_t priority,
                      double timeout, const std::string& logDescription);

    void incomingMessage(platform::hop::HOPService& service, const std::string& account,
                         const platform::Dictionary& message, const std::string& fromID,
                         const platform::hop::HOPMessageContext& context) override;
    void didSendWithSuccess(platform::hop::HOPService& service, const std::string& account,
                            const std::string& identifier, bool success,
                            const std::optional<platform::Error>& error) override;

    const std::shared_ptr<platform::dispatch::Queue>& internalQueue() const { return internalQueue_; }
    // On the internal queue.
    size_t pendingReplyCount() const { return pendingReplies_.size(); }
    bool holdsTransaction() const { return transaction_ != nullptr; }

private:
    explicit FRYHOPMessaging(std::shared_ptr<platform::hop::HOPService> service);
    void _send(const platform::Dictionary& message, int32_t priority, double timeout,
               const std::string& logDescription, ReplyHandler handleReply);
    void _replyFinished(const std::string& identifier);

    bool serviceDelegateSet_ = false;
    std::weak_ptr<FRYHOPMessagingDelegate> delegate_;
    std::map<std::string, std::shared_ptr<FRYHOPReplyContext>> pendingReplies_;
    const std::shared_ptr<platform::dispatch::Queue> internalQueue_;
    const std::shared_ptr<platform::hop::HOPService> service_;
    std::shared_ptr<platform::tube::Transaction> transaction_;
};

} // namespace appinstall
