#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/dispatch/ReadSource.h"
#include "platform/foundation/Result.h"
#include "platform/tube/ConnectionLimit.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace platform::tube {

class Connection;
class Listener;

// Decides on each new connection. Accepting means setting up the connection (handlers,
// exported object) and resuming it; a refused peer sees "connection invalid".
class ListenerDelegate {
public:
    virtual ~ListenerDelegate() = default;
    virtual bool shouldAcceptNewConnection(Listener& listener,
                                           const std::shared_ptr<Connection>& connection) = 0;
};

// Serves a service name. It takes the listening socket the service manager handed over
// (socket activation) when there is one, else binds its own (see ServiceSocket::listen).
// New connections reach the handler or the delegate on the listener's queue, with the
// peer's credentials and code signature already looked up; each connection's own queue
// targets that queue. Made suspended; a resumed listener keeps itself alive until cancelled.
//
// Limits: each user holds at most ConnectionLimit's share of the service's connections (the
// rest are refused, and see "connection invalid"). When the process is out of descriptors, a
// reserved one lets it take the pending connection off the backlog and refuse it, and the
// listener pauses for kAcceptBackoff rather than being woken for it again at once.
class Listener : public std::enable_shared_from_this<Listener> {
public:
    using NewConnectionHandler = std::function<void(std::shared_ptr<Connection>)>;
    // Told, on the listener's queue, the description of an error that keeps it from accepting.
    using ErrorHandler = std::function<void(const std::string& description)>;
    static constexpr Clock::Duration kAcceptBackoff = std::chrono::milliseconds(250);

    static Result<std::shared_ptr<Listener>>
    create(std::string serviceName, std::shared_ptr<dispatch::Queue> queue = nullptr);
    // The same over a socket the caller bound for the name already (ServiceSocket::listen).
    static Result<std::shared_ptr<Listener>>
    adopt(std::string serviceName, FileDescriptor socket,
          std::shared_ptr<dispatch::Queue> queue = nullptr);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    const std::string& serviceName() const { return serviceName_; }
    const std::shared_ptr<dispatch::Queue>& queue() const { return queue_; }
    // The socket came from the service manager.
    bool isActivated() const { return activated_; }

    // Every connection is accepted; the handler must resume it.
    void setNewConnectionHandler(NewConnectionHandler handler);
    // Used when no handler is set; with neither (or a delegate gone), connections are refused.
    void setDelegate(std::weak_ptr<ListenerDelegate> delegate);
    // Out of descriptors, once until a connection is served again.
    void setErrorHandler(ErrorHandler handler);

    void resume();
    void suspend();
    // Stops accepting and closes the socket (removing the socket file it bound itself).
    // Connections already made go on.
    void cancel();

private:
    Listener(std::string serviceName, std::shared_ptr<dispatch::Queue> queue, FileDescriptor socket,
             bool activated);
    static Result<std::shared_ptr<Listener>> make(std::string serviceName, FileDescriptor socket,
                                                  bool activated,
                                                  std::shared_ptr<dispatch::Queue> queue);

    void acceptPending();
    bool admit(int fd, std::shared_ptr<void>& slot);
    void outOfDescriptors(int error);
    void tellError(const std::string& description);
    void refuseOnePending();
    void noteIfEmpty();
    void decide(const std::shared_ptr<Connection>& connection);

    const std::string serviceName_;
    const std::shared_ptr<dispatch::Queue> queue_;
    FileDescriptor socket_;
    const bool activated_;
    std::shared_ptr<dispatch::Queue> acceptQueue_;
    std::shared_ptr<dispatch::ReadSource> source_;
    ConnectionLimit limit_;
    // On the accept queue: the descriptor kept for refusing when there are none left, and
    // whether the listener is paused for want of them.
    FileDescriptor reserve_;
    bool starved_ = false;
    uint64_t emptySinceNs_ = 0; // on the accept queue

    mutable std::mutex mutex_;
    NewConnectionHandler handler_;
    std::weak_ptr<ListenerDelegate> delegate_;
    ErrorHandler errorHandler_;
    std::shared_ptr<Listener> self_;
    bool cancelled_ = false;
};

} // namespace platform::tube
