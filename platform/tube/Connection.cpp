/*
 * Carries messages and remote calls between two processes over one framed socket. A client starts
 * Idle and connects on its first send, while an accepted connection starts Connected; a client
 * whose peer just closes goes back to Idle, and an Invalid connection does not connect again.
 * Whatever awaits an answer is stored under its frame's id in replies_ or calls_ and is taken out
 * by the answer's inReplyTo. Incoming messages and calls run on the connection's own serial queue,
 * which is suspended until resume(). The mutex guards the state, and event handlers run without it
 * because they may call back in.
 */
#include "platform/tube/Connection.h"

#include "platform/dispatch/ThreadPool.h"
#include "platform/log/Logger.h"
#include "platform/tube/ErrorCoding.h"
#include "platform/tube/ExportedObject.h"
#include "platform/tube/FrameChannel.h"
#include "platform/tube/Peer.h"
#include "platform/tube/ProcessActivity.h"
#include "platform/tube/RemoteObjectProxy.h"
#include "platform/tube/RequestGate.h"
#include "platform/tube/ServiceSocket.h"
#include "platform/tube/TubeError.h"

#include <condition_variable>

namespace platform::tube {

namespace {

const log::Logger& logger() {
    // Never freed, so it can still be used while the process's statics are being destroyed.
    static const log::Logger* l = new log::Logger("com.velbin.tube", "connection");
    return *l;
}

// Set just while a handler runs on this thread. It is a plain pointer because whoever opens a
// CurrentScope keeps the connection alive.
thread_local Connection* tCurrent = nullptr;

// Sets the current connection around a handler; nests.
class CurrentScope {
public:
    explicit CurrentScope(Connection* c) : saved_(tCurrent) { tCurrent = c; }
    ~CurrentScope() { tCurrent = saved_; }
    CurrentScope(const CurrentScope&) = delete;
    CurrentScope& operator=(const CurrentScope&) = delete;

private:
    // The connection that was current before, so when a handler of one connection runs a handler
    // of another, the first is current again afterwards.
    Connection* saved_;
};

std::shared_ptr<const Error> share(const std::optional<Error>& e) {
    return e ? std::make_shared<const Error>(*e) : nullptr;
}

Error invalid(const std::string& why) {
    return connectionInvalidError(
        std::make_shared<const Error>(tubeError(TubeErrorCode::ConnectionInvalid, why)));
}

} // namespace

// The captured self keeps the connection alive until the work has run, which is what lets callers
// capture a bare `this` in the work they post.
template <class F> void Connection::postToQueue(F&& work) {
    eventQueue_->async(
        [self = shared_from_this(), work = std::forward<F>(work)]() mutable { work(); });
}

std::shared_ptr<Connection> Connection::create(std::string serviceName,
                                               std::shared_ptr<dispatch::Queue> queue) {
    return std::shared_ptr<Connection>(
        new Connection(std::move(serviceName), std::move(queue), false));
}

Connection::Connection(std::string serviceName, std::shared_ptr<dispatch::Queue> target,
                       bool serverSide)
    : serviceName_(std::move(serviceName)), serverSide_(serverSide) {
    dispatch::QueueOptions options;
    // The connection's own serial queue sits on top of the target, so events stay in order even
    // when the target is the concurrent global queue.
    options.target = target ? std::move(target) : dispatch::globalQueue();
    // Created suspended so that messages arriving before the owner has set its handlers wait for
    // resume().
    options.createSuspended = true;
    eventQueue_ = dispatch::Queue::serial("com.velbin.tube.connection." + serviceName_, options);
}

Connection::~Connection() {
    // Reached without a prior invalidation when, for example, a client was never resumed and its
    // last reference goes.
    if (channel_)
        channel_->close();
    if (countsAsActivity_)
        ProcessActivity::shared().end(ProcessActivity::Kind::Connection);
}

std::shared_ptr<Connection> Connection::current() {
    // Null outside a handler.
    return tCurrent ? tCurrent->shared_from_this() : nullptr;
}

Result<std::shared_ptr<Connection>>
Connection::accept(std::string serviceName, FileDescriptor socket, std::shared_ptr<const Peer> peer,
                   std::shared_ptr<dispatch::Queue> target, bool challenge,
                   std::shared_ptr<void> heldUntilEnd) {
    std::shared_ptr<Connection> c(new Connection(std::move(serviceName), std::move(target), true));
    // Frames can arrive as soon as the channel opens. Holding the lock makes dispatchFrame and
    // channelClosed wait until the set-up below is complete. The lock is declared after the
    // connection, so on an early return it is released before the connection can be destroyed.
    std::lock_guard<std::mutex> lock(c->mutex_);
    c->heldUntilEnd_ = std::move(heldUntilEnd);
    PLATFORM_TRY(c->openChannelLocked(std::move(socket), std::move(peer)));
    if (challenge)
        PLATFORM_TRY(c->challengeLocked());
    // The connection owns itself from here until it becomes invalid or is refused, so it lives on
    // while the listener holds no reference. This comes after the steps that can fail, as an
    // earlier return would leave a cycle that nothing breaks.
    c->self_ = c;
    c->countsAsActivity_ = true;
    ProcessActivity::shared().begin(ProcessActivity::Kind::Connection);
    return c;
}

// Nobody set handlers on a refused connection: its queue is started only to let go of what
// came in meanwhile.
void Connection::refuse() {
    // Receives the keep-alive, so the last reference cannot go while the mutex is held or before
    // the queue has been resumed below.
    std::shared_ptr<Connection> self;
    bool startQueue = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ == State::Invalid)
            return;
        if (channel_) {
            // Tells the peer why the socket closes: its dispatchFrame turns this frame into
            // "refused by the listener". A failure to send is ignored because the channel is
            // closed next anyway.
            auto refused = wire::encodeFrame({wire::Kind::Refused, wire::kFinal, 0, nextId_++, 0},
                                             Value(Dictionary()));
            if (refused.ok())
                (void)channel_->send(*refused);
            channel_->close();
            channel_ = nullptr;
        }
        state_ = State::Invalid;
        // Blocks already queued for messages and calls see this flag and return without looking
        // for a handler.
        released_ = true;
        if (countsAsActivity_) {
            countsAsActivity_ = false;
            ProcessActivity::shared().end(ProcessActivity::Kind::Connection);
        }
        heldUntilEnd_ = nullptr;
        // Resumed only if the owner has not done so already, so that the initial suspension is
        // undone once.
        startQueue = !resumed_;
        resumed_ = true;
        self = std::move(self_);
    }
    if (startQueue)
        eventQueue_->resume();
}

Status Connection::openChannelLocked(FileDescriptor socket, std::shared_ptr<const Peer> peer) {
    // Numbers the channels of this connection. If channel 1 closes and the client reconnects, the
    // new channel is 2, and a late callback carrying 1 no longer matches and is dropped instead of
    // ending the new channel.
    uint64_t generation = ++generation_;
    // Weak, so the channel's callbacks do not keep the connection that owns the channel alive.
    std::weak_ptr<Connection> weak = weak_from_this();
    FrameChannel::Callbacks callbacks{[weak, generation](wire::Frame frame) {
                                          if (auto self = weak.lock())
                                              self->frameArrived(generation, std::move(frame));
                                      },
                                      [weak, generation](std::optional<Error> why) {
                                          if (auto self = weak.lock())
                                              self->channelClosed(generation, std::move(why));
                                      }};
    // A server's peer waits on what it asked: its requests are read only as fast as it reads
    // the answers.
    FrameChannel::Limits limits = FrameChannel::Limits::fromEnvironment();
    limits.holdReading = serverSide_;
    if (peer)
        limits.peerUser = peer->uid();
    auto channel = FrameChannel::open(std::move(socket), std::move(callbacks), limits);
    if (!channel.ok())
        return channel.error();
    // The state changes only once the channel is open; after a failure the connection still has
    // its previous state and peer.
    channel_ = std::move(*channel);
    peer_ = std::move(peer);
    state_ = State::Connected;
    return {};
}

Status Connection::connectLocked() {
    // The peer is identified from the connected socket before the channel exists, so no frame is
    // handled without a known peer. On failure the state is left alone and sendEncoded makes the
    // connection invalid.
    auto socket = ServiceSocket::connect(serviceName_);
    if (!socket.ok())
        return socket.error();
    auto peer = Peer::ofSocket(socket->get());
    if (!peer.ok())
        return peer.error();
    return openChannelLocked(std::move(*socket), std::move(*peer));
}

// Handlers may be set until "invalid" has been delivered: a peer may be gone before the
// listener's handler sets them up, and its messages and the error are still delivered.
void Connection::setEventHandler(EventHandler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!released_)
        eventHandler_ = std::move(handler);
}

void Connection::setInterruptionHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!released_)
        interruptionHandler_ = std::move(handler);
}

void Connection::setInvalidationHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!released_)
        invalidationHandler_ = std::move(handler);
}

void Connection::resume() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Takes the keep-alive on the first resume only. An invalid connection takes none, because
        // the step that lets go of it has already run and the connection would never be freed.
        if (!resumed_ && state_ != State::Invalid)
            self_ = shared_from_this();
        resumed_ = true;
    }
    eventQueue_->resume();
}

void Connection::suspend() {
    // Holds back what passes through the event queue. Replies do not: they go to their own queue
    // or straight to a synchronous waiter.
    eventQueue_->suspend();
}

void Connection::cancel() {
    std::lock_guard<std::mutex> lock(mutex_);
    // A second cancel does nothing, so the invalidation is delivered once.
    if (state_ != State::Invalid)
        becomeInvalidLocked(connectionInvalidError());
}

// Only its caller waits on it, never with a time-out: a plain condition does.
struct Connection::SyncReply {
    std::mutex mutex;
    std::condition_variable delivered;
    std::optional<Event> event;

    // Tells the reading loop whether to go on. It takes the lock because another thread may be
    // storing the event.
    bool waiting() {
        std::lock_guard<std::mutex> lock(mutex);
        return !event;
    }
};

// A synchronous caller's reply is only stored and signalled, so it may be delivered with the
// lock held.
void Connection::deliverReplyEvent(const PendingReply& pending, Event event) {
    if (pending.sync) {
        {
            // The inner scope releases the lock before the signal, so the woken caller does not
            // run straight into a held mutex. The shared pointer in `pending` keeps the condition
            // alive even if the caller has already returned.
            std::lock_guard<std::mutex> lock(pending.sync->mutex);
            pending.sync->event.emplace(std::move(event));
        }
        pending.sync->delivered.notify_one();
        return;
    }
    if (!pending.handler)
        return;
    // With a handler but no queue, the handler runs right here on the current thread.
    if (!pending.queue) {
        pending.handler(event);
        return;
    }
    // The handler is copied, not moved, since a request with several replies uses it again.
    pending.queue->async([handler = pending.handler, event = std::move(event)] { handler(event); });
}

void Connection::failExpectation(Expectation expect, const Error& error) {
    // Fails something that was not registered, so nothing else can answer it as well. A reply
    // handler gets the error as its event, an in-place call at once, and other calls on the event
    // queue. A call without an error handler ends silently.
    if (expect.reply)
        deliverReplyEvent(*expect.reply, Event(error));
    if (expect.call && expect.call->inPlace)
        expect.call->inPlace(error);
    else if (expect.call && expect.call->error)
        postToQueue([this, handler = std::move(expect.call->error), error] {
            CurrentScope scope(this);
            handler(error);
        });
}

void Connection::becomeInvalidLocked(const Error& why) {
    // Set first, under the lock the caller holds, so that a send waiting for the lock finds the
    // connection closed and registers nothing new.
    state_ = State::Invalid;
    if (channel_) {
        channel_->close();
        channel_ = nullptr;
    }
    // Clearing the flag keeps the begin and end of the activity paired, as the destructor checks
    // it too.
    if (countsAsActivity_) {
        countsAsActivity_ = false;
        ProcessActivity::shared().end(ProcessActivity::Kind::Connection);
    }
    heldUntilEnd_ = nullptr;
    // Handlers can rely on one error code for the end. A malformed frame, for example, arrives as
    // ConnectionInvalid with the MalformedFrame error as its cause.
    Error error = isTubeError(why, TubeErrorCode::ConnectionInvalid)
                      ? why
                      : connectionInvalidError(std::make_shared<const Error>(why));
    for (auto& [id, pending] : replies_)
        deliverReplyEvent(pending, Event(error));
    replies_.clear();
    // Done before the rest is moved out: a synchronous caller may be blocking the event queue
    // itself, so its failure must not be sent through that queue.
    failInPlaceCallsLocked(error);
    // Moved out under the lock so that their error handlers can run on the queue without it. The
    // block below also takes over the keep-alive, which breaks the connection's ownership of
    // itself; once the block has run, the connection goes with its last outside reference.
    auto calls = std::move(calls_);
    calls_.clear();
    // The last block: error handlers, then let go of every handler and of the keep-alive.
    eventQueue_->async([self = shared_from_this(), keepAlive = std::move(self_),
                        calls = std::move(calls), error]() mutable {
        for (auto& [id, call] : calls)
            if (call.error) {
                CurrentScope scope(self.get());
                call.error(error);
            }
        calls.clear();
        // Comes last, so each outstanding call has heard of its failure before the event handler
        // and the invalidation handler do.
        self->deliverError(error, true);
    });
}

// Their handlers only store the outcome and signal the caller, so they may run with the lock held.
void Connection::failInPlaceCallsLocked(const Error& error) {
    for (auto it = calls_.begin(); it != calls_.end();) {
        if (!it->second.inPlace) {
            ++it;
            continue;
        }
        it->second.inPlace(error);
        // erase returns the next element, which is why the loop header does not advance.
        it = calls_.erase(it);
    }
}

void Connection::interruptLocked() {
    // Idle and not Invalid, so the next send connects again. Handlers, exported object and
    // keep-alive stay as they are.
    state_ = State::Idle;
    // Just let go of, not closed: this runs because the channel has reported its own end.
    channel_ = nullptr;
    Error error = connectionInterruptedError();
    // What was awaited fails now, as the answers were due on the socket that is gone. Nothing is
    // sent again on the new connection; that is left to the caller.
    for (auto& [id, pending] : replies_)
        deliverReplyEvent(pending, Event(error));
    replies_.clear();
    failInPlaceCallsLocked(error);
    auto calls = std::move(calls_);
    calls_.clear();
    // Posted as one block so that the calls' error handlers run before the interruption event.
    postToQueue([this, calls = std::move(calls), error]() mutable {
        for (auto& [id, call] : calls)
            if (call.error) {
                CurrentScope scope(this);
                call.error(error);
            }
        calls.clear();
        deliverError(error, false);
    });
}

void Connection::deliverError(const Error& error, bool invalidated) {
    EventHandler handler;
    std::function<void()> extra;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied under the lock and called without it, so a handler may replace itself or send on
        // this connection without a deadlock.
        handler = eventHandler_;
        extra = invalidated ? invalidationHandler_ : interruptionHandler_;
    }
    {
        CurrentScope scope(this);
        if (handler)
            handler(Event(error));
        if (extra)
            extra();
    }
    // After an interruption the handlers are still needed for the next connection; after an
    // invalidation they are released, as they often hold the object that owns the connection.
    if (!invalidated)
        return;
    // Destroyed outside the lock: what the handlers hold may call back in.
    EventHandler h;
    std::function<void()> i1, i2;
    std::shared_ptr<ExportedObject> object;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        h = std::move(eventHandler_);
        i1 = std::move(interruptionHandler_);
        i2 = std::move(invalidationHandler_);
        object = std::move(exportedObject_);
        // From now on the setters for handlers and for the exported object ignore what they are
        // given, so nothing is stored that would not be released again.
        released_ = true;
        // A moved-from std::function may still hold something, so each is emptied explicitly.
        eventHandler_ = nullptr;
        interruptionHandler_ = nullptr;
        invalidationHandler_ = nullptr;
    }
}

std::shared_ptr<FrameChannel> Connection::sendFrame(wire::Header header, const Value& body,
                                                    Expectation expect,
                                                    const std::function<bool()>* waiting) {
    return sendEncoded(header, wire::encodeFrame(header, body), std::move(expect), waiting);
}

std::shared_ptr<FrameChannel> Connection::sendEncoded(const wire::Header& header,
                                                      Result<wire::EncodedFrame> encoded,
                                                      Expectation expect,
                                                      const std::function<bool()>* waiting) {
    // Nothing has gone out yet, so an unencodable body fails only its own request and leaves the
    // connection usable.
    if (!encoded.ok()) {
        logger().error("cannot send on connection to %{public}s: %{public}@", serviceName_,
                       encoded.error());
        failExpectation(std::move(expect), encoded.error());
        return nullptr;
    }
    std::shared_ptr<FrameChannel> channel;
    // Failed outside the lock: what its handlers hold (a reply callback of this connection)
    // may send when it goes.
    std::optional<Expectation> failed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The first send, or the first after an interruption, connects here under the lock, so two
        // threads sending at once make one connection.
        if (state_ == State::Idle) {
            Status connected = connectLocked();
            if (!connected.ok()) {
                logger().info("cannot connect to %{public}s: %{public}@", serviceName_,
                              connected.error());
                // A failed connect is final for this connection object. The current request is not
                // registered yet, so this call does not fail it; that happens below through
                // `failed`.
                becomeInvalidLocked(connected.error());
            }
        }
        if (state_ == State::Invalid) {
            failed = std::move(expect);
        } else {
            // Registered before the frame is written, because the reply may be read on another
            // thread before the send returns.
            if (expect.reply)
                replies_[header.id] = std::move(*expect.reply);
            // A one-way call is not registered. Once it has been handed on, its error handler no
            // longer hears about a later loss of the connection.
            if (expect.call && (expect.call->reply || expect.call->inPlace))
                calls_[header.id] = std::move(*expect.call);
            // An own reference, since another thread may make the connection invalid and clear
            // channel_ between the unlock and the send.
            channel = channel_;
        }
    }
    if (failed) {
        failExpectation(std::move(*failed), connectionInvalidError());
        return nullptr;
    }
    // A failed write shuts the socket; the reading side then reports the close and fails
    // what was waiting.
    // Nothing else awaited: no reply nor call answer but the one just read.
    const std::function<bool()> idle = [this] {
        std::lock_guard<std::mutex> lock(mutex_);
        return replies_.empty() && calls_.empty();
    };
    Status sent =
        waiting ? channel->sendThenReadWhile(*encoded, *waiting, idle) : channel->send(*encoded);
    if (!sent.ok())
        logger().debug("send to %{public}s failed: %{public}@", serviceName_, sent.error());
    return channel;
}

void Connection::send(Dictionary message) {
    sendMessage(std::move(message), nullptr, nullptr, false);
}

void Connection::send(const Reply& reply) {
    // Message numbers mean something only on the connection they came from. Sent elsewhere, the
    // answer could reach an unrelated request with the same number.
    if (reply.connection().get() != this) {
        logger().error("reply to message %llu sent on a connection it did not come from",
                       (unsigned long long)reply.inReplyTo());
        return;
    }
    // A reply without the final flag leaves a sendWithReplies request open on the other side; for
    // a single-reply request any reply ends the wait.
    wire::Header header{wire::Kind::Reply, uint8_t(reply.isFinal() ? wire::kFinal : 0), 0,
                        nextId_++, reply.inReplyTo()};
    sendEncoded(header, wire::encodeFrame(header, reply.body()), {});
}

void Connection::sendWithReply(Dictionary message, std::shared_ptr<dispatch::Queue> queue,
                               ReplyHandler handler) {
    // A missing queue is replaced by the global one, so deliverReplyEvent never runs this handler
    // in place, where the connection's lock may be held.
    sendMessage(std::move(message), queue ? std::move(queue) : dispatch::globalQueue(),
                std::move(handler), false);
}

void Connection::sendWithReplies(Dictionary message, std::shared_ptr<dispatch::Queue> queue,
                                 ReplyHandler handler) {
    // `true` keeps the request registered after each reply until one marked final arrives.
    sendMessage(std::move(message), queue ? std::move(queue) : dispatch::globalQueue(),
                std::move(handler), true);
}

void Connection::sendMessage(Dictionary message, std::shared_ptr<dispatch::Queue> queue,
                             ReplyHandler handler, bool multiple) {
    // The flag follows from the handler: without one the peer is not asked for a reply and nothing
    // is registered.
    wire::Header header{wire::Kind::Message, uint8_t(handler ? wire::kExpectsReply : 0), 0,
                        nextId_++, 0};
    Expectation expect;
    if (handler)
        expect.reply = PendingReply{std::move(queue), std::move(handler), multiple, nullptr};
    sendFrame(header, Value(std::move(message)), std::move(expect));
}

// The caller reads the socket itself while it waits, which spares waking the reactor and then
// this thread; when another thread is reading just now, that one hands the reply on. Either
// way waiting here never needs this connection's own queue. Whatever fails the wait (the
// channel closing, the connection cancelled) closes the socket, which ends the read; a frame
// that was never sent fails its expectation, so the wait ends too.
Event Connection::sendWithReplySync(Dictionary message) {
    dispatch::ThreadPool::BlockingWait blocking; // the reply may need another worker here
    auto waiter = std::make_shared<SyncReply>();
    wire::Header header{wire::Kind::Message, wire::kExpectsReply, 0, nextId_++, 0};
    Expectation expect;
    expect.reply = PendingReply{nullptr, nullptr, false, waiter};
    // A plain pointer is enough, since `waiter` outlives the send that uses this check.
    const std::function<bool()> waiting = [w = waiter.get()] { return w->waiting(); };
    sendFrame(header, Value(std::move(message)), std::move(expect), &waiting);
    // Delivered once: nothing touches the event again.
    std::unique_lock<std::mutex> lock(waiter->mutex);
    // Returns at once if this thread has read the reply itself; it blocks only when another thread
    // is to deliver it.
    waiter->delivered.wait(lock, [&] { return waiter->event.has_value(); });
    return std::move(*waiter->event);
}

void Connection::frameArrived(uint64_t generation, wire::Frame frame) {
    if (admitFrame(generation, frame))
        dispatchFrame(generation, std::move(frame));
}

void Connection::dispatchFrame(uint64_t generation, wire::Frame frame) {
    using wire::Kind;
    // Messages, replies, calls and call errors carry a dictionary, and a call's answer carries an
    // array. Checking it here is what lets the functions below use asDictionary and asArray
    // without testing again.
    bool wantsDictionary = frame.header.kind == Kind::Message || frame.header.kind == Kind::Reply ||
                           frame.header.kind == Kind::Invoke ||
                           frame.header.kind == Kind::InvokeError;
    bool shapeOk = wantsDictionary ? frame.body.isDictionary()
                                   : frame.header.kind != Kind::InvokeReply || frame.body.isArray();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Drops frames of an earlier channel and those that arrive after the connection has ended.
        if (generation != generation_ || state_ != State::Connected)
            return;
        if (!shapeOk || frame.header.kind == Kind::Refused) {
            if (!shapeOk)
                logger().error("closing connection %{public}s with pid %d: %{public}s frame of the "
                               "wrong shape",
                               serviceName_, int(peer_ ? peer_->pid() : 0),
                               std::to_string(int(frame.header.kind)));
            // Either case ends the connection: a peer that sends the wrong shape is not listened
            // to any further.
            becomeInvalidLocked(shapeOk ? invalid("refused by the listener")
                                        : tubeError(TubeErrorCode::MalformedFrame, "wrong shape"));
            return;
        }
    }
    // Runs after the lock is released, because each function called here takes it itself.
    switch (frame.header.kind) {
    case Kind::Message:
        deliverMessage(std::move(frame));
        return;
    case Kind::Reply:
        replyArrived(std::move(frame));
        return;
    case Kind::Invoke:
        deliverInvocation(std::move(frame));
        return;
    case Kind::InvokeReply:
    case Kind::InvokeError:
        callReplyArrived(std::move(frame));
        return;
    // Refused has already ended the connection above, so there is nothing left to deliver for
    // these kinds.
    case Kind::Refused:
    case Kind::Challenge:
    case Kind::Proof:
        return;
    }
}

void Connection::channelClosed(uint64_t generation, std::optional<Error> why) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (generation != generation_ || state_ != State::Connected)
        return;
    if (why)
        logger().error("closing connection %{public}s with pid %d: %{public}@", serviceName_,
                       int(peer_ ? peer_->pid() : 0), *why);
    // An accepted connection cannot dial its peer again, so any close ends it. A client survives a
    // plain close, such as a daemon that exits, but not one that came with an error.
    if (serverSide_ || why)
        becomeInvalidLocked(connectionInvalidError(share(why)));
    else
        interruptLocked();
}

void Connection::deliverMessage(wire::Frame frame) {
    Message m;
    m.body_ = std::move(frame.body.asDictionary());
    m.connection_ = shared_from_this();
    m.id_ = frame.header.id;
    m.expectsReply_ = (frame.header.flags & wire::kExpectsReply) != 0;
    // Made on arrival, so a request counts as activity while it still waits in the queue, not only
    // while its handler runs.
    if (m.expectsReply_)
        m.request_ = std::make_shared<ProcessActivity::RequestToken>();
    std::shared_ptr<void> inFlight;
    {
        // Both are taken under one lock, as the peer and the channel may change with a
        // reconnection.
        std::lock_guard<std::mutex> lock(mutex_);
        m.peer_ = peer_;
        inFlight = beginRequestLocked();
    }
    // In flight until handled, and for a request until its reply contexts are gone. The body
    // is moved, never copied, on its way to the handler: it can be large.
    if (m.expectsReply_)
        m.inFlight_ = inFlight;
    postToQueue([this, m = std::move(m), inFlight = std::move(inFlight),
                 handling = handlingRequest()]() mutable {
        EventHandler handler;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (released_)
                return; // raced the end: the handlers are gone
            // Looked up when the block runs, not when the message arrived, so a handler set in
            // between still gets it.
            handler = eventHandler_;
        }
        if (!handler) {
            logger().info("message on connection %{public}s with no event handler dropped",
                          serviceName_);
            return;
        }
        // A request's own token counts it while it runs.
        std::optional<ProcessActivity::RequestToken> running;
        // A message without a reply has no token of its own, so it is counted just for the time
        // its handler runs.
        if (!m.expectsReply_)
            running.emplace();
        CurrentScope scope(this);
        handler(Event(std::move(m)));
    });
}

void Connection::replyArrived(wire::Frame frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = replies_.find(frame.header.inReplyTo);
    if (it == replies_.end()) {
        logger().debug("reply to %llu that nobody waits for dropped",
                       (unsigned long long)frame.header.inReplyTo);
        return;
    }
    Message m;
    m.body_ = std::move(frame.body.asDictionary());
    m.connection_ = shared_from_this();
    m.peer_ = peer_;
    m.id_ = frame.header.id;
    m.isReply_ = true;
    m.final_ = (frame.header.flags & wire::kFinal) != 0;
    // A plain request ends with its first reply, whatever the flag. If sendWithReplies gets three
    // replies and only the third is final, the first two copy the entry and the third removes it.
    bool last = !it->second.multiple || m.final_;
    PendingReply pending = last ? std::move(it->second) : it->second;
    if (last)
        replies_.erase(it);
    deliverReplyEvent(pending, Event(std::move(m)));
}

void Connection::deliverInvocation(wire::Frame frame) {
    std::shared_ptr<void> inFlight;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Taken on arrival, so calls still waiting in the queue count against the connection's
        // limits as well.
        inFlight = beginRequestLocked();
    }
    postToQueue([this, frame = std::move(frame), inFlight = std::move(inFlight),
                 handling = handlingRequest()] {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The connection ended while this call was queued; the peer is gone and no answer is
            // tried.
            if (released_)
                return;
        }
        ProcessActivity::RequestToken running;
        CurrentScope scope(this);
        runInvocation(frame, inFlight);
    });
}

// Only a server's side bounds what it takes in.
std::shared_ptr<void> Connection::beginRequestLocked() {
    // Null on a client, which means the request is not counted.
    return serverSide_ && channel_ ? channel_->beginRequest() : nullptr;
}

// Counts against the process's requests until the handler has returned.
std::shared_ptr<void> Connection::handlingRequest() const {
    return serverSide_ ? RequestGate::shared().enter() : nullptr;
}

void Connection::runInvocation(const wire::Frame& frame, const std::shared_ptr<void>& inFlight) {
    bool wantsReply = (frame.header.flags & wire::kExpectsReply) != 0;
    const Value* selector = frame.body.find("selector");
    const Value* arguments = frame.body.find("arguments");
    // A missing selector or one that is not a string becomes an empty name, which is rejected
    // below as malformed.
    std::string name = selector && selector->isString() ? selector->asString() : "";
    // Logs each failure but answers only a caller that expects a reply. The connection stays open.
    auto fail = [&](const std::string& why) {
        Error error = tubeError(TubeErrorCode::RemoteCallFailed, why);
        logger().error("call %{public}s on %{public}s failed: %{public}@", name, serviceName_,
                       error);
        if (wantsReply)
            sendCallError(frame.header.id, error);
    };
    if (name.empty() || !arguments || !arguments->isArray())
        return fail("malformed call");
    std::shared_ptr<const Interface> interface;
    std::shared_ptr<ExportedObject> object;
    {
        // Own references, so the object stays alive during the call even if it is replaced or
        // released meanwhile.
        std::lock_guard<std::mutex> lock(mutex_);
        interface = exportedInterface_;
        object = exportedObject_;
    }
    if (!interface || !object)
        return fail("no exported object");
    // The checks run from the name to the arguments, and the handler is reached only when all have
    // passed. It can therefore rely on the argument count and types its interface declares.
    const Method* method = interface->find(name);
    if (!method)
        return fail("unrecognized selector " + name);
    if (wantsReply && !method->hasReply)
        return fail(name + " has no reply");
    Status ok = Interface::checkArguments(*method, arguments->asArray());
    if (!ok.ok())
        return fail(ok.error().localizedDescription());
    const ExportedObject::Handler* handler = object->find(name);
    if (!handler)
        return fail("no handler for " + name);
    // Stays empty if the caller wants no reply. Answering an empty callback does nothing, so the
    // handler need not know the difference.
    ReplyCallback reply;
    if (wantsReply)
        reply = ReplyCallback(weak_from_this(), frame.header.id, name, inFlight);
    (*handler)(arguments->asArray(), std::move(reply));
}

void Connection::callReplyArrived(wire::Frame frame) {
    PendingCall call;
    {
        // Removed before it is finished, so a second answer with the same number finds nothing and
        // is dropped.
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = calls_.find(frame.header.inReplyTo);
        if (it == calls_.end()) {
            logger().debug("call reply to %llu that nobody waits for dropped",
                           (unsigned long long)frame.header.inReplyTo);
            return;
        }
        call = std::move(it->second);
        calls_.erase(it);
    }
    bool isError = frame.header.kind == wire::Kind::InvokeError;
    // A synchronous caller may be sitting on the event queue, so its answer is finished on the
    // reading thread; posted to that queue, it would never run.
    if (call.inPlace)
        return finishCall(call, frame.body, isError);
    postToQueue([this, call = std::move(call), body = std::move(frame.body), isError]() mutable {
        CurrentScope scope(this);
        finishCall(call, body, isError);
    });
}

void Connection::finishCall(const PendingCall& call, Value& body, bool isError) {
    std::optional<Error> error;
    if (isError) {
        auto remote = errorFromValue(body);
        // An error body that cannot be decoded still fails the call, with a general error in its
        // place.
        error = remote ? *remote : tubeError(TubeErrorCode::RemoteCallFailed, "the call failed");
    } else if (Status ok = Interface::checkReply(*call.method, body.asArray()); !ok.ok()) {
        logger().error("reply to %{public}s on %{public}s dropped: %{public}@",
                       call.method->selector, serviceName_, ok.error());
        error = ok.error();
    }
    // Gives one outcome, a result or an error. `reply` is used without a null test because only
    // calls with a reply or an in-place handler are registered.
    if (call.inPlace)
        call.inPlace(error ? Result<Array>(*error) : Result<Array>(std::move(body.asArray())));
    else if (!error)
        call.reply(body.asArray());
    else if (call.error)
        call.error(*error);
}

void Connection::invoke(const std::string& selector, Array arguments,
                        std::function<void(const Array&)> reply,
                        std::function<void(const Error&)> error) {
    // The interface is fixed now, so replacing it later does not affect how this call's answer is
    // checked. Without a reply handler the call goes out as one-way.
    sendCall(selector, std::move(arguments),
             PendingCall{remoteObjectInterface(), nullptr, std::move(reply), std::move(error), {}});
}

// Waits as sendWithReplySync does; the outcome is stored by whichever thread read the answer.
Result<Array> Connection::invokeSync(const std::string& selector, Array arguments) {
    struct Outcome {
        std::mutex mutex;
        std::condition_variable delivered;
        std::optional<Result<Array>> result;

        void set(Result<Array> r) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                // The first outcome stands and later ones are ignored.
                if (!result)
                    result.emplace(std::move(r));
            }
            delivered.notify_one();
        }
        bool waiting() {
            std::lock_guard<std::mutex> lock(mutex);
            return !result;
        }
    };
    dispatch::ThreadPool::BlockingWait blocking;
    // Shared with the in-place handler, which may still be held by the connection's bookkeeping
    // after this function has returned.
    auto outcome = std::make_shared<Outcome>();
    PendingCall call{remoteObjectInterface(), nullptr, nullptr, nullptr,
                     [outcome](Result<Array> r) { outcome->set(std::move(r)); }};
    const std::function<bool()> waiting = [o = outcome.get()] { return o->waiting(); };
    // A call rejected before sending, for example for an unknown selector, stores its error
    // through the same handler, so the wait below ends at once.
    sendCall(selector, std::move(arguments), std::move(call), &waiting);
    std::unique_lock<std::mutex> lock(outcome->mutex);
    outcome->delivered.wait(lock, [&] { return outcome->result.has_value(); });
    return std::move(*outcome->result);
}

void Connection::sendCall(const std::string& selector, Array arguments, PendingCall call,
                          const std::function<bool()>* waiting) {
    const Interface* interface = call.interface.get();
    // Points into the interface that `call` holds, so it stays valid as long as the pending call
    // does.
    call.method = interface ? interface->find(selector) : nullptr;
    Status ok;
    if (!interface)
        ok =
            tubeError(TubeErrorCode::InvalidArgument, "no remote object interface for " + selector);
    else if (!call.method)
        ok = tubeError(TubeErrorCode::InvalidArgument,
                       "no method " + selector + " in " + interface->name());
    else if ((call.reply || call.inPlace) && !call.method->hasReply)
        ok = tubeError(TubeErrorCode::InvalidArgument, selector + " has no reply");
    else
        ok = Interface::checkArguments(*call.method, arguments);
    // Worked out before the call is moved into the expectation, after which its handlers can no
    // longer be tested.
    const bool wantsReply = call.reply || call.inPlace;
    Expectation expect;
    expect.call = std::move(call);
    // A call that does not fit the interface never reaches the peer, but its caller hears of it as
    // it would of a remote failure.
    if (!ok.ok()) {
        logger().error("call %{public}s not sent: %{public}@", selector, ok.error());
        failExpectation(std::move(expect), ok.error());
        return;
    }
    wire::Header header{wire::Kind::Invoke, uint8_t(wantsReply ? wire::kExpectsReply : 0), 0,
                        nextId_++, 0};
    Dictionary body{{"selector", selector}, {"arguments", std::move(arguments)}};
    sendFrame(header, Value(std::move(body)), std::move(expect), waiting);
}

void Connection::sendCallReply(uint64_t callId, Array values) {
    // The answer has a number of its own; callId goes in as inReplyTo, which the calling side
    // looks up in its calls_.
    wire::Header header{wire::Kind::InvokeReply, wire::kFinal, 0, nextId_++, callId};
    sendFrame(header, Value(std::move(values)), {});
}

void Connection::sendCallError(uint64_t callId, const Error& error) {
    wire::Header header{wire::Kind::InvokeError, wire::kFinal, 0, nextId_++, callId};
    sendFrame(header, errorToValue(error), {});
}

std::shared_ptr<const Peer> Connection::peer() const {
    // The shared pointer is copied under the lock, so the accessors below can read from the peer
    // without holding it.
    std::lock_guard<std::mutex> lock(mutex_);
    return peer_;
}

pid_t Connection::processIdentifier() const {
    auto p = peer();
    // 0 before a client's first connection. After an interruption the last peer is still reported
    // until a new one replaces it.
    return p ? p->pid() : 0;
}

uid_t Connection::effectiveUserIdentifier() const {
    auto p = peer();
    return p ? p->uid() : 0;
}

gid_t Connection::effectiveGroupIdentifier() const {
    auto p = peer();
    return p ? p->gid() : 0;
}

AuditToken Connection::auditToken() const {
    auto p = peer();
    return p ? p->auditToken() : AuditToken();
}

int Connection::personaId() const {
    auto p = peer();
    // -1 stands for no peer here.
    return p ? p->personaId() : -1;
}

std::optional<std::string> Connection::signingIdentifier() const {
    auto p = peer();
    return p ? p->signingIdentifier() : std::nullopt;
}

Value Connection::copyEntitlementValue(const std::string& name) const {
    auto p = peer();
    return p ? p->copyEntitlementValue(name) : Value();
}

void Connection::setValue(const std::string& key, Value value) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The values belong to the connection object and are kept through interruptions and after the
    // end.
    values_[key] = std::move(value);
}

Value Connection::value(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = values_.find(key);
    // A key that was never set reads as a null value, the same as one set to null.
    return it == values_.end() ? Value() : it->second;
}

void Connection::setExportedInterface(std::shared_ptr<const Interface> interface) {
    std::lock_guard<std::mutex> lock(mutex_);
    exportedInterface_ = std::move(interface);
}

void Connection::setExportedObject(std::shared_ptr<ExportedObject> object) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The end lets go of the exported object once; one accepted later would stay as long as the
    // connection does.
    if (!released_)
        exportedObject_ = std::move(object);
}

void Connection::setRemoteObjectInterface(std::shared_ptr<const Interface> interface) {
    std::lock_guard<std::mutex> lock(mutex_);
    remoteInterface_ = std::move(interface);
}

std::shared_ptr<const Interface> Connection::exportedInterface() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return exportedInterface_;
}

std::shared_ptr<const Interface> Connection::remoteObjectInterface() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return remoteInterface_;
}

std::shared_ptr<RemoteObjectProxy> Connection::remoteObjectProxy() {
    // Without a handler a failed call is not reported to the caller.
    return remoteObjectProxyWithErrorHandler(nullptr);
}

std::shared_ptr<RemoteObjectProxy>
Connection::remoteObjectProxyWithErrorHandler(std::function<void(const Error&)> handler) {
    // The proxy is given a shared pointer, so it can still be used when the caller has let go of
    // the connection.
    return std::make_shared<RemoteObjectProxy>(shared_from_this(), std::move(handler));
}

void RemoteObjectProxy::invoke(const std::string& selector, Array arguments, ReplyHandler reply) {
    connection_->invoke(selector, std::move(arguments), std::move(reply), errorHandler_);
}

ReplyCallback::ReplyCallback(std::weak_ptr<Connection> connection, uint64_t callId,
                             std::string selector, std::shared_ptr<void> inFlight)
    : state_(std::make_shared<State>()) {
    // Held by the state that copies of the callback share, so the request counts as in flight
    // until the last copy is gone.
    state_->inFlight = std::move(inFlight);
    state_->connection = std::move(connection);
    state_->callId = callId;
    state_->selector = std::move(selector);
}

void ReplyCallback::operator()(Array values) const {
    if (!state_)
        return;
    // The atomic exchange lets one of several racing answers through, whichever copy of the
    // callback it comes from.
    if (state_->answered.exchange(true)) {
        logger().fault("reply to %{public}s sent twice; the second is dropped", state_->selector);
        return;
    }
    // If the connection is gone, the answer is dropped, as there is nobody left to read it.
    if (auto c = state_->connection.lock())
        c->sendCallReply(state_->callId, std::move(values));
}

void ReplyCallback::fail(const Error& error) const {
    // Unlike a second reply, an error after an answer is ignored without a log entry, so cleanup
    // code may call this freely.
    if (!state_ || state_->answered.exchange(true))
        return;
    if (auto c = state_->connection.lock())
        c->sendCallError(state_->callId, error);
}

ReplyCallback::State::~State() {
    // Runs when the last copy goes. A handler that forgot to answer, or returned early, thus still
    // gives its caller a ReplyDropped error instead of leaving it waiting.
    if (answered)
        return;
    logger().error("reply to %{public}s dropped without an answer", selector);
    if (auto c = connection.lock())
        c->sendCallError(callId, tubeError(TubeErrorCode::ReplyDropped,
                                           "the reply to " + selector + " was never sent"));
}

} // namespace platform::tube
