#include "platform/tube/Listener.h"

#include "platform/log/Logger.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Peer.h"
#include "platform/tube/ProcessActivity.h"
#include "platform/tube/ProcessImages.h"
#include "platform/tube/ServiceSocket.h"
#include "platform/tube/SocketActivation.h"
#include "platform/tube/WireFormat.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::tube {

namespace {

const log::Logger& logger() {
    static const log::Logger* l = new log::Logger("com.velbin.tube", "listener");
    return *l;
}

bool nothingPending(int listening) {
    pollfd p{listening, POLLIN, 0};
    return ::poll(&p, 1, 0) <= 0;
}

// The socket may be shared with the service manager, so it stays blocking: accept only
// what poll says is there. -1 with errno set otherwise (EAGAIN when nothing was pending).
int acceptOne(int listening) {
    if (nothingPending(listening)) {
        errno = EAGAIN;
        return -1;
    }
    int fd;
    do {
        fd = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool isOutOfDescriptors(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

bool isOutOfDescriptors(const Error& error) {
    return error.domain() == kPOSIXErrorDomain && isOutOfDescriptors(int(error.code()));
}

FileDescriptor openReserve() {
    int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    return fd < 0 ? FileDescriptor() : FileDescriptor(fd);
}

// What Connection::refuse says, written straight to the socket: the peer hears "connection
// invalid" rather than an interruption it would retry. A fresh socket's buffer takes it.
void sendRefusal(int fd) {
    auto refused =
        wire::encodeFrame({wire::Kind::Refused, wire::kFinal, 0, 1, 0}, Value(Dictionary()));
    if (refused.ok())
        (void)::send(fd, refused->bytes.data(), refused->bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

} // namespace

Result<std::shared_ptr<Listener>> Listener::create(std::string serviceName,
                                                   std::shared_ptr<dispatch::Queue> queue) {
    PLATFORM_TRY(ServiceSocket::validateName(serviceName));
    bool claimedHere = false;
    std::optional<FileDescriptor> socket =
        SocketActivation::shared().take(serviceName, SOCK_STREAM, &claimedHere);
    bool activated = !claimedHere;
    if (!socket) {
        activated = false;
        auto bound = ServiceSocket::listen(serviceName);
        if (!bound.ok()) {
            logger().error("cannot listen on %{public}s: %{public}@", serviceName, bound.error());
            return bound.error();
        }
        socket = std::move(*bound);
    }
    return make(std::move(serviceName), std::move(*socket), activated, std::move(queue));
}

Result<std::shared_ptr<Listener>> Listener::adopt(std::string serviceName, FileDescriptor socket,
                                                  std::shared_ptr<dispatch::Queue> queue) {
    PLATFORM_TRY(ServiceSocket::validateName(serviceName));
    return make(std::move(serviceName), std::move(socket), false, std::move(queue));
}

Result<std::shared_ptr<Listener>> Listener::make(std::string serviceName, FileDescriptor socket,
                                                 bool activated,
                                                 std::shared_ptr<dispatch::Queue> queue) {
    if (!queue)
        queue = dispatch::globalQueue();
    std::shared_ptr<Listener> listener(
        new Listener(std::move(serviceName), std::move(queue), std::move(socket), activated));
    listener->acceptQueue_ =
        dispatch::Queue::serial("com.velbin.tube.accept." + listener->serviceName_);
    listener->source_ =
        dispatch::ReadSource::create(listener->socket_.get(), listener->acceptQueue_);
    if (!listener->source_)
        return Error::posix(errno, "cannot watch the listening socket");
    std::weak_ptr<Listener> weak = listener;
    listener->source_->setEventHandler([weak] {
        if (auto self = weak.lock())
            self->acceptPending();
    });
    ProcessActivity::shared().addListeningSocket(listener->socket_.get());
    listener->noteIfEmpty();
    return listener;
}

Listener::Listener(std::string serviceName, std::shared_ptr<dispatch::Queue> queue,
                   FileDescriptor socket, bool activated)
    : serviceName_(std::move(serviceName)), queue_(std::move(queue)), socket_(std::move(socket)),
      activated_(activated), limit_(serviceName_, ConnectionLimit::perUserFromEnvironment()),
      reserve_(openReserve()) {}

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

void Listener::setErrorHandler(ErrorHandler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    errorHandler_ = std::move(handler);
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

// Every connection accepted from now on was made after this moment.
void Listener::noteIfEmpty() {
    uint64_t now = ProcessImages::monotonicNs();
    if (nothingPending(socket_.get()))
        emptySinceNs_ = now;
}

// Runs on the accept queue: credentials and the code signature are read here, before the
// connection reaches the listener's queue.
//
// Which image of the peer made the connection: the one it runs now if it exec'd before the
// backlog was last seen empty. Otherwise it may have connected under an earlier image and
// exec'd since, and it is asked to show itself on the connection (see Connection).
void Listener::acceptPending() {
    // Taken before accept: the idle exit sees either this or the connection in the backlog,
    // never a connection taken off the backlog but not yet counted while its peer is verified.
    ProcessActivity::RequestToken accepting;
    uint64_t emptySince = emptySinceNs_;
    int fd = acceptOne(socket_.get());
    if (fd < 0) {
        if (isOutOfDescriptors(errno))
            outOfDescriptors(errno);
        return;
    }
    noteIfEmpty();
    FileDescriptor socket(fd);
    std::shared_ptr<void> slot;
    if (!admit(fd, slot))
        return;
    auto peer = Peer::ofSocket(fd, true);
    if (!peer.ok()) {
        if (isOutOfDescriptors(peer.error()))
            return outOfDescriptors(int(peer.error().code()));
        logger().error("connection to %{public}s without credentials: %{public}@", serviceName_,
                       peer.error());
        return;
    }
    (*peer)->identity();
    // Reading the executable takes a while: an exec that was under way is reported by now.
    if ((*peer)->imageChanged()) {
        logger().error("connection to %{public}s from pid %d dropped: it exec'd while being "
                       "verified",
                       serviceName_, int((*peer)->pid()));
        return;
    }
    uint64_t lastExec = (*peer)->lastExecNs();
    bool challenge = lastExec != 0 && lastExec >= emptySince;
    auto connection = Connection::accept(serviceName_, std::move(socket), *peer, queue_, challenge,
                                         std::move(slot));
    if (!connection.ok()) {
        if (isOutOfDescriptors(connection.error()))
            return outOfDescriptors(int(connection.error().code()));
        logger().error("cannot serve a connection to %{public}s: %{public}@", serviceName_,
                       connection.error());
        return;
    }
    if (starved_) {
        starved_ = false;
        logger().notice("accepting connections to %{public}s again", serviceName_);
    }
    // The listener decides on the identity the connection ends up with.
    std::weak_ptr<Connection> weak = *connection;
    (*connection)->whenShown([self = shared_from_this(), weak] {
        if (auto c = weak.lock())
            self->queue_->async([self, c] { self->decide(c); });
    });
}

// The user's share of the service, looked up before anything costly (the peer's executable).
bool Listener::admit(int fd, std::shared_ptr<void>& slot) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        logger().error("connection to %{public}s without credentials: %{public}s", serviceName_,
                       std::strerror(errno));
        return false;
    }
    ConnectionLimit::Admission admission = limit_.admit(credentials.uid, credentials.pid);
    if (!admission.admitted) {
        sendRefusal(fd);
        return false;
    }
    slot = std::move(admission.slot);
    return true;
}

// Out of descriptors, the backlog's head cannot be taken and would wake this queue again at
// once: the reserve makes room to take it and refuse it, and the source rests a while. Said
// once, until a connection is served again.
void Listener::outOfDescriptors(int error) {
    if (!starved_) {
        logger().error("cannot accept connections to %{public}s: %{public}s; pausing", serviceName_,
                       std::strerror(error));
        tellError(std::strerror(error));
    }
    starved_ = true;
    if (error == EMFILE || error == ENFILE)
        refuseOnePending();
    source_->suspend();
    std::weak_ptr<Listener> weak = weak_from_this();
    acceptQueue_->after(kAcceptBackoff, [weak] {
        if (auto self = weak.lock())
            self->source_->resume();
    });
}

void Listener::tellError(const std::string& description) {
    ErrorHandler handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        handler = errorHandler_;
    }
    if (handler)
        queue_->async([handler, description] { handler(description); });
}

void Listener::refuseOnePending() {
    reserve_ = FileDescriptor();
    int fd = acceptOne(socket_.get());
    if (fd >= 0) {
        sendRefusal(fd);
        ::close(fd);
    }
    reserve_ = openReserve();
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
