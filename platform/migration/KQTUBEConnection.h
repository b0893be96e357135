#pragma once

#include "platform/tube/Connection.h"
#include "platform/tube/Message.h"

#include <memory>

namespace platform::migration {

// The base of a per-connection proxy: every message that comes on the connection goes to
// handleMessage, on the connection's queue, and the invalidation and interruption handlers
// run when it goes. The connection holds the proxy until it is invalid.
class KQTUBEConnection : public std::enable_shared_from_this<KQTUBEConnection> {
public:
    explicit KQTUBEConnection(std::shared_ptr<platform::tube::Connection> connection);
    virtual ~KQTUBEConnection() = default;
    KQTUBEConnection(const KQTUBEConnection&) = delete;
    KQTUBEConnection& operator=(const KQTUBEConnection&) = delete;

    const std::shared_ptr<platform::tube::Connection>& connection() const { return connection_; }

    // Sets the handlers and resumes the connection.
    void resume();

protected:
    virtual void handleMessage(const platform::tube::Message& message) = 0;
    virtual void connectionInvalidated() {}
    virtual void connectionInterrupted() {}

private:
    std::shared_ptr<platform::tube::Connection> connection_;
};

} // namespace platform::migration
