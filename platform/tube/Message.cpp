/*
 * Looks up keys in a received message and builds replies from the context stored in it; without a
 * peer the audit token is a default one.
 */
#include "platform/tube/Message.h"

#include "platform/tube/Peer.h"

namespace platform::tube {

const Value* Message::find(const std::string& key) const {
    auto it = body_.find(key);
    return it == body_.end() ? nullptr : &it->second;
}

std::optional<Reply> Message::createReply() const {
    if (!expectsReply_ || isReply_)
        return std::nullopt;
    return Reply(connection_, id_, request_, inFlight_);
}

AuditToken Message::auditToken() const {
    return peer_ ? peer_->auditToken() : AuditToken();
}

} // namespace platform::tube
