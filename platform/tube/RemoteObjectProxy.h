#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::tube {

class Connection;

// Calls the far end's exported object, checked against the connection's remote object
// interface. A reply handler runs exactly once, on the connection's queue; when the call
// cannot complete (no such method, arguments that do not match, the connection interrupted
// or invalid before the reply, the far side failed or dropped its reply) the error handler
// runs instead.
class RemoteObjectProxy {
public:
    using ReplyHandler = std::function<void(const Array& reply)>;
    using ErrorHandler = std::function<void(const Error& error)>;

    RemoteObjectProxy(std::shared_ptr<Connection> connection, ErrorHandler errorHandler)
        : connection_(std::move(connection)), errorHandler_(std::move(errorHandler)) {}

    // A method with a reply wants a reply handler (without one it runs one-way and its
    // reply is dropped); a one-way method takes none.
    void invoke(const std::string& selector, Array arguments, ReplyHandler reply = {});

    const std::shared_ptr<Connection>& connection() const { return connection_; }

private:
    std::shared_ptr<Connection> connection_;
    ErrorHandler errorHandler_;
};

} // namespace platform::tube
