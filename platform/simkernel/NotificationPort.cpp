/*
 * Queues messages that arrive over a local service until the owner takes them. Each accepted
 * connection passes its message bytes to arrived(), which stores them and schedules the owner's
 * handler; the handler then calls receive(). One mutex guards the message queue, the handler and
 * the state flags, and handlers are scheduled after it is released. Set the handler before
 * resume(), which schedules the runs owed for earlier arrivals.
 */
#include "platform/simkernel/NotificationPort.h"

#include "platform/simkernel/SimKernelProtocol.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Event.h"
#include "platform/tube/Listener.h"
#include "platform/tube/Peer.h"

#include <cstring>
#include <unistd.h>

namespace platform::simkernel {

namespace proto = protocol;

// Port messages are small; anything bigger than this is not one.
static constexpr size_t kMaxPortMessage = 1024;

Result<std::shared_ptr<NotificationPort>>
NotificationPort::checkIn(const std::string& serviceName) {
    auto queue = dispatch::Queue::serial("com.velbin.simkernel.port." + serviceName);
    auto listener = tube::Listener::create(serviceName, queue);
    if (!listener)
        return listener.error();
    std::shared_ptr<NotificationPort> port(new NotificationPort(serviceName, *listener));
    // The port owns the listener, so a strong reference in the listener's handler would form a
    // cycle and the destructor would never run.
    std::weak_ptr<NotificationPort> weak = port;
    (*listener)->setNewConnectionHandler([weak](std::shared_ptr<tube::Connection> connection) {
        // Send rights to this port are the kernel's: only root (or this process's own user,
        // for kernels run by hand) may deliver.
        uid_t peer = connection->effectiveUserIdentifier();
        if (peer != 0 && peer != ::geteuid()) {
            connection->cancel();
            return;
        }
        connection->setEventHandler([weak](const tube::Event& event) {
            if (!event.isMessage())
                return;
            const tube::Message& message = event.message();
            const Value* bytes = message.find(proto::kMessage);
            auto self = weak.lock();
            // A port that is already gone, a body without data and an oversized message are all
            // refused; the sender gets 1 instead of 0.
            bool accepted =
                self && bytes && bytes->isData() && bytes->asData().size() <= kMaxPortMessage;
            if (accepted)
                self->arrived(bytes->asData());
            if (auto reply = message.createReply()) {
                reply->body()[proto::kReturn] = accepted ? 0 : 1;
                message.remoteConnection()->send(*reply);
            }
        });
        connection->resume();
    });
    (*listener)->resume();
    return port;
}

NotificationPort::NotificationPort(std::string name, std::shared_ptr<tube::Listener> listener)
    : name_(std::move(name)), listener_(std::move(listener)) {}

NotificationPort::~NotificationPort() {
    cancel();
}

void NotificationPort::setEventHandler(std::shared_ptr<dispatch::Queue> queue,
                                       std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    queue_ = std::move(queue);
    handler_ = std::move(handler);
}

// Works once: a second call, or one after cancel(), does nothing. Three messages queued beforehand
// give three handler runs, one per message.
void NotificationPort::resume() {
    std::shared_ptr<dispatch::Queue> queue;
    std::function<void()> handler;
    size_t pending = 0;
    {
        std::lock_guard lock(mutex_);
        if (resumed_ || cancelled_)
            return;
        resumed_ = true;
        queue = queue_;
        handler = handler_;
        pending = undelivered_;
        undelivered_ = 0;
    }
    for (size_t i = 0; queue && handler && i < pending; ++i)
        queue->async(handler);
}

void NotificationPort::cancel() {
    std::shared_ptr<tube::Listener> listener;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_)
            return;
        cancelled_ = true;
        // Dropping the handler releases whatever it captured. Messages already queued can still be
        // received.
        handler_ = nullptr;
        // Moved out so that the listener is cancelled without holding the mutex.
        listener = std::move(listener_);
    }
    if (listener)
        listener->cancel();
}

void NotificationPort::arrived(std::vector<uint8_t> bytes) {
    std::shared_ptr<dispatch::Queue> queue;
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_)
            return;
        queued_.push_back(std::move(bytes));
        // Before resume() an arrival is only counted; the message itself is already in the queue.
        if (!resumed_) {
            ++undelivered_;
            return;
        }
        queue = queue_;
        handler = handler_;
    }
    if (queue && handler)
        queue->async(std::move(handler));
}

uint32_t NotificationPort::receive(void* buffer, size_t capacity, size_t* size) {
    std::vector<uint8_t> message;
    {
        std::lock_guard lock(mutex_);
        if (queued_.empty())
            return kPortReceiveTimedOut;
        // The message leaves the queue before its size is checked, so one that is too large is
        // lost and *size stays untouched.
        message = std::move(queued_.front());
        queued_.pop_front();
    }
    if (message.size() > capacity)
        return kPortReceiveTooLarge;
    // An empty message skips the copy, so `buffer` may be null then.
    if (!message.empty())
        std::memcpy(buffer, message.data(), message.size());
    if (size)
        *size = message.size();
    return kPortReceiveSuccess;
}

} // namespace platform::simkernel
