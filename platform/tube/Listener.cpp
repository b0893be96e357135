#include "platform/tube/Listener.h"

#include "platform/log/Logger.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Peer.h"
#include "platform/tube/ProcessActivity.h"
#include "platform/tube/ServiceSocket.h"
#include "platform/tube/SocketActivation.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::tube {

namespace {

const log::Logger& logger() {
    static const log::Logger* l = new log::Logger("com.velbin.tube", "listener");
    return *l;
}

// The socket may be shared with the service manager, so it stays blocking: accept only
// what poll says is there.
int acceptOne(int listening) {
    pollfd p{listening, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0)
        return -1;
    int fd;
    do {
        fd = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

Result<std::shared_ptr<Listener>> Listener::create(std::string serviceName,
                                                   std::shared_ptr<dispatch::Queue> queue) {
    PLATFORM_TRY(ServiceSocket::validateName(serviceName));
    bool activated = true;
    std::optional<FileDescriptor> socket = SocketActivation::shared().take(serviceName);
    if (!socket) {
        activated = false;
        auto bound = ServiceSocket::listen(serviceName);
        if (!bound.ok()) {
            logger().error("cannot listen on %{public}s: %{public}@", serviceName, bound.error());
            return bound.error();
        }
        socket = std::move(*bound);
    }
    if (!queue)
        queue = dispatch::globalQueue();
    std::shared_ptr<Listener> listener(
        new Listener(std::move(serviceName), std::move(queue), std::move(*socket), activated));
    listener->source_ = dispatch::ReadSource::create(
        listener->socket_.get(),
        dispatch::Queue::serial("com.velbin.tube.accept." + listener->serviceName_));
    if (!listener->source_)
        return Error::posix(errno, "cannot watch the listening socket");
    std::weak_ptr<Listener> weak = listener;
    listener->source_->setEventHandler([weak] {
        if (auto self = weak.lock())
            self->acceptPending();
    });
    ProcessActivity::shared().addListeningSocket(listener->socket_.get());
    return listener;
}

Listener::Listener(std::string serviceName, std::shared_ptr<dispatch::Queue> queue,
                   FileDescriptor socket, bool activated)
    : serviceName_(std::move(serviceName)), queue_(std::move(queue)), socket_(std::move(socket)),
      activated_(activated) {}

Listener::~Listener() {
    cancel();
}

void Listener::setNewConnectionHandler(NewConnectionHandler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
}

void Listener::setDelegate(std::weak_ptr<ListenerDelegate> delegate) {
    std::lock_guard<std::mutex> lock(mutex_);
    delegate_ = std::move(delegate);
}

void Listener::resume() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (cancelled_)
            return;
        if (!self_)
            self_ = shared_from_this();
    }
    source_->resume();
    ProcessActivity::shared().armIdleExit();
}

void Listener::suspend() {
    source_->suspend();
}

void Listener::cancel() {
    if (!source_)
        return;
    std::shared_ptr<Listener> self;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (cancelled_)
            return;
        cancelled_ = true;
        self = std::move(self_);
    }
    source_->cancel();
    ProcessActivity::shared().removeListeningSocket(socket_.get());
    // An activated socket is the service manager's too: it stays as it is.
    if (!activated_)
        ::unlink(ServiceSocket::pathFor(serviceName_).c_str());
}

// Runs on the accept queue: credentials and the code signature are read here, before the
// connection reaches the listener's queue.
void Listener::acceptPending() {
    int fd = acceptOne(socket_.get());
    if (fd < 0)
        return;
    FileDescriptor socket(fd);
    auto peer = Peer::ofSocket(fd);
    if (!peer.ok()) {
        logger().error("connection to %{public}s without credentials: %{public}@", serviceName_,
                       peer.error());
        return;
    }
    (*peer)->identity();
    auto connection = Connection::accept(serviceName_, std::move(socket), *peer, queue_);
    if (!connection.ok()) {
        logger().error("cannot serve a connection to %{public}s: %{public}@", serviceName_,
                       connection.error());
        return;
    }
    queue_->async([self = shared_from_this(), c = std::move(*connection)] { self->decide(c); });
}

void Listener::decide(const std::shared_ptr<Connection>& connection) {
    NewConnectionHandler handler;
    std::shared_ptr<ListenerDelegate> delegate;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        handler = handler_;
        delegate = delegate_.lock();
    }
    if (handler) {
        handler(connection);
        return;
    }
    if (delegate && delegate->shouldAcceptNewConnection(*this, connection))
        return;
    logger().info("connection to %{public}s from pid %d refused", serviceName_,
                  int(connection->processIdentifier()));
    connection->refuse();
}

} // namespace platform::tube
