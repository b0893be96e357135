/*
 * Asks hopd, over a connection of its own, for a connected stream descriptor and holds it until
 * close() or destruction. The reply or the connection's error ends in opened(), which stores the
 * descriptor under the mutex and then queues the caller's completion. close() may come first: its
 * closed_ flag makes a late descriptor count as an error.
 */
#include "platform/hop/HOPSocket.h"

#include "platform/hop/HOPConstants.h"
#include "platform/hop/HOPProtocol.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Proxy.h"

#include <sys/socket.h>

namespace platform::hop {

using Proto = HOPDaemonProtocol;

std::shared_ptr<HOPSocket> HOPSocket::initSocketWithDevice(const HOPDevice&, const Dictionary& options,
                                                           Completion completion,
                                                           std::shared_ptr<dispatch::Queue> queue) {
    auto out = std::shared_ptr<HOPSocket>(new HOPSocket());
    out->connection_ = tube::Connection::create(kHOPTubeServiceName,
                                                dispatch::Queue::serial("com.velbin.hop.socket"));
    out->connection_->setEventHandler([](const tube::Event&) {});
    out->connection_->resume();
    // The completion is shared by the two handlers, of which exactly one runs.
    std::weak_ptr<HOPSocket> weak = out;
    auto done = std::make_shared<Completion>(std::move(completion));
    tube::Proxy<Proto>(out->connection_)
        .call<Proto::OpenSocket>(
            options,
            [weak, done, queue](std::optional<FileDescriptor> socket, tube::MaybeError error) {
                // The handlers hold the object weakly, so a pending request neither keeps it alive
                // nor touches it once destroyed.
                if (auto self = weak.lock())
                    return self->opened(std::move(socket), error, *done, queue);
            },
            [weak, done, queue](const Error& error) {
                if (auto self = weak.lock())
                    self->opened(std::nullopt, error, *done, queue);
            });
    return out;
}

HOPSocket::~HOPSocket() {
    close();
    if (connection_)
        connection_->cancel();
}

void HOPSocket::opened(std::optional<FileDescriptor> socket, const std::optional<Error>& error,
                       Completion completion, const std::shared_ptr<dispatch::Queue>& queue) {
    std::optional<Error> outcome = error;
    {
        std::lock_guard lock(mutex_);
        if (socket && socket->valid() && !closed_)
            socket_ = std::move(*socket);
        else if (!outcome)
            outcome = Error::withDescription(HOPErrorDomain, kHOPErrorNotDelivered, "no socket");
    }
    // Queued only after socket_ is set, so a successful completion can use socket() at once.
    queue->async([completion, outcome] { completion(outcome); });
}

int HOPSocket::socket() const {
    std::lock_guard lock(mutex_);
    return socket_.get();
}

void HOPSocket::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // shutdown ends the stream for other copies of the descriptor too and wakes a thread blocked
    // on it, which dropping this one would not.
    if (socket_.valid())
        ::shutdown(socket_.get(), SHUT_RDWR);
    socket_ = {};
}

} // namespace platform::hop
