#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Value.h"
#include "platform/tube/AuditToken.h"
#include "platform/tube/Event.h"
#include "platform/tube/Interface.h"
#include "platform/tube/Reply.h"
#include "platform/tube/WireFormat.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::tube {

class ExportedObject;
class FrameChannel;
class Peer;
class RemoteObjectProxy;

// One end of a local-service connection: a client's connection to a service name, or the
// server side of one, handed out by a Listener. It carries dictionary messages (with reply
// contexts) and exported-interface calls in both directions.
//
// - Made suspended: set the handlers, then resume(). suspend()/resume() pair and hold back
//   delivery; the first resume() starts it.
// - Everything it delivers (messages, calls, errors, call replies) runs in order on the
//   connection's own serial queue, which targets the queue it was made with (the listener's
//   for a server side); different connections run side by side on a concurrent target.
// - Errors: "connection interrupted" when the server went away; the client may send again,
//   and the next send connects to the new server. "Connection invalid" when it can never be
//   used again: cancelled, refused by the listener, no such service, the far end of a
//   server-side connection gone, or a peer that broke the wire form. Each error is delivered
//   once; after "invalid" the handlers are released.
// - A client connects on its first send. A resumed connection keeps itself alive until it
//   is invalid.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    using EventHandler = std::function<void(const Event&)>;
    using ReplyHandler = std::function<void(const Event&)>;

    static std::shared_ptr<Connection> create(std::string serviceName,
                                              std::shared_ptr<dispatch::Queue> queue = nullptr);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The connection whose message or call is being handled on this thread, or null.
    static std::shared_ptr<Connection> current();

    const std::string& serviceName() const { return serviceName_; }
    bool isServerSide() const { return serverSide_; }
    const std::shared_ptr<dispatch::Queue>& queue() const { return eventQueue_; }

    void setEventHandler(EventHandler handler);
    // Also run for the error events, after the event handler.
    void setInterruptionHandler(std::function<void()> handler);
    void setInvalidationHandler(std::function<void()> handler);

    void resume();
    void suspend();
    void cancel();

    // Dictionary messages.
    void send(Dictionary message);
    void send(const Reply& reply);
    // The handler runs once on `queue`: with the first reply, or the error that ended the
    // wait.
    void sendWithReply(Dictionary message, std::shared_ptr<dispatch::Queue> queue,
                       ReplyHandler handler);
    // The handler runs on `queue` for every reply, up to and including the final one, or
    // once with the error that ended the wait.
    void sendWithReplies(Dictionary message, std::shared_ptr<dispatch::Queue> queue,
                         ReplyHandler handler);
    // Waits for the first reply or the error. Replies are taken off the socket apart from the
    // connection's queue, so this may be called from anywhere, that queue included.
    Event sendWithReplySync(Dictionary message);
    // A call of the remote object's method that waits for its reply the same way, checked as
    // RemoteObjectProxy checks one. The reply is not ordered after what the connection's queue
    // has still to run.
    Result<Array> invokeSync(const std::string& selector, Array arguments);

    // The peer, as the kernel and its code signature say; zero / none before a client has
    // connected.
    std::shared_ptr<const Peer> peer() const;
    pid_t processIdentifier() const;
    uid_t effectiveUserIdentifier() const;
    gid_t effectiveGroupIdentifier() const;
    AuditToken auditToken() const;
    int personaId() const;
    std::optional<std::string> signingIdentifier() const;
    Value copyEntitlementValue(const std::string& name) const;

    // Values attached to the connection; absent keys read as null.
    void setValue(const std::string& key, Value value);
    Value value(const std::string& key) const;

    // Exported object interfaces.
    void setExportedInterface(std::shared_ptr<const Interface> interface);
    void setExportedObject(std::shared_ptr<ExportedObject> object);
    void setRemoteObjectInterface(std::shared_ptr<const Interface> interface);
    std::shared_ptr<const Interface> exportedInterface() const;
    std::shared_ptr<const Interface> remoteObjectInterface() const;
    std::shared_ptr<RemoteObjectProxy> remoteObjectProxy();
    std::shared_ptr<RemoteObjectProxy>
    remoteObjectProxyWithErrorHandler(std::function<void(const Error&)> handler);

private:
    friend class Listener;
    friend class RemoteObjectProxy;
    friend class ReplyCallback;

    enum class State { Idle, Connected, Invalid };

    // Where a synchronous caller waits for its reply.
    struct SyncReply;
    struct PendingReply {
        std::shared_ptr<dispatch::Queue> queue; // null: run on the reading thread
        ReplyHandler handler;
        bool multiple = false;
        std::shared_ptr<SyncReply> sync; // instead of a handler: the event is moved there
    };
    struct PendingCall {
        std::shared_ptr<const Interface> interface;
        const Method* method = nullptr;
        std::function<void(const Array&)> reply;
        std::function<void(const Error&)> error;
        // Instead of both: the outcome, handed over on the thread that read it (a caller
        // waits for it).
        std::function<void(Result<Array>)> inPlace;
    };
    // What a send registers to hear back.
    struct Expectation {
        std::optional<PendingReply> reply;
        std::optional<PendingCall> call;
    };

    Connection(std::string serviceName, std::shared_ptr<dispatch::Queue> target, bool serverSide);

    // Server side, for the listener: reading starts at once, delivery after resume().
    // With `challenge`, the peer is asked to show that its present image made the connection
    // before anything it sent is delivered.
    // `heldUntilEnd` is let go when the connection ends (the listener's count of the user's
    // connections).
    static Result<std::shared_ptr<Connection>>
    accept(std::string serviceName, FileDescriptor socket, std::shared_ptr<const Peer> peer,
           std::shared_ptr<dispatch::Queue> target, bool challenge = false,
           std::shared_ptr<void> heldUntilEnd = nullptr);
    // The listener did not take it: the client hears "invalid".
    void refuse();

    Status openChannelLocked(FileDescriptor socket, std::shared_ptr<const Peer> peer);
    Status connectLocked();
    // The channel the frame went out on; null when it did not. With `waiting`, the sending
    // thread then reads the socket while it holds (see FrameChannel::sendThenReadWhile).
    std::shared_ptr<FrameChannel> sendFrame(wire::Header header, const Value& body,
                                            Expectation expect,
                                            const std::function<bool()>* waiting = nullptr);
    std::shared_ptr<FrameChannel> sendEncoded(const wire::Header& header,
                                              Result<wire::EncodedFrame> encoded,
                                              Expectation expect,
                                              const std::function<bool()>* waiting = nullptr);
    void failExpectation(Expectation expect, const Error& error);
    static void deliverReplyEvent(const PendingReply& pending, Event event);
    void sendMessage(Dictionary message, std::shared_ptr<dispatch::Queue> queue,
                     ReplyHandler handler, bool multiple);
    void invoke(const std::string& selector, Array arguments,
                std::function<void(const Array&)> reply, std::function<void(const Error&)> error);
    // Checked against the call's interface first; one that fails the check fails at once.
    void sendCall(const std::string& selector, Array arguments, PendingCall call,
                  const std::function<bool()>* waiting = nullptr);
    void finishCall(const PendingCall& call, Value& body, bool isError);
    // Calls that a caller waits for in place hear `error` now, not through the queue.
    void failInPlaceCallsLocked(const Error& error);
    void sendCallReply(uint64_t callId, Array values);
    void sendCallError(uint64_t callId, const Error& error);

    void frameArrived(uint64_t generation, wire::Frame frame);
    void dispatchFrame(uint64_t generation, wire::Frame frame);
    // ConnectionImage.cpp: which frames go on, judged by the image that sent them.
    bool admitFrame(uint64_t generation, wire::Frame& frame);
    Status challengeLocked();
    void endChallenge(uint64_t generation, bool shown);
    void answerChallenge(const wire::Frame& frame);
    // Runs `ready` once the peer has shown itself (or failed to), at once when not asked.
    void whenShown(std::function<void()> ready);
    void channelClosed(uint64_t generation, std::optional<Error> why);
    void replyArrived(wire::Frame frame);
    void callReplyArrived(wire::Frame frame);
    void deliverMessage(wire::Frame frame);
    void deliverInvocation(wire::Frame frame);
    void runInvocation(const wire::Frame& frame, const std::shared_ptr<void>& inFlight);
    // A count of the peer's unanswered requests, which bounds what is read from it.
    std::shared_ptr<void> beginRequestLocked();
    std::shared_ptr<void> handlingRequest() const;
    void deliverError(const Error& error, bool invalid);
    void becomeInvalidLocked(const Error& why);
    void interruptLocked();
    // One block on the connection's queue, which keeps the connection alive until it ran.
    template <class F> void postToQueue(F&& work);

    const std::string serviceName_;
    const bool serverSide_;
    std::shared_ptr<dispatch::Queue> eventQueue_;
    std::atomic<uint64_t> nextId_{1};

    mutable std::mutex mutex_;
    State state_ = State::Idle;
    bool resumed_ = false;
    bool released_ = false;            // "invalid" delivered, handlers let go
    std::shared_ptr<Connection> self_; // while resumed or connected, until invalid
    std::shared_ptr<FrameChannel> channel_;
    uint64_t generation_ = 0;
    std::shared_ptr<const Peer> peer_;
    // While the peer is asked to show itself: the nonce, and what it sent meanwhile.
    uint64_t challenge_ = 0;
    std::vector<wire::Frame> held_;
    std::function<void()> whenShown_;
    bool countsAsActivity_ = false;
    std::shared_ptr<void> heldUntilEnd_;
    EventHandler eventHandler_;
    std::function<void()> interruptionHandler_;
    std::function<void()> invalidationHandler_;
    std::map<uint64_t, PendingReply> replies_;
    std::map<uint64_t, PendingCall> calls_;
    Dictionary values_;
    std::shared_ptr<const Interface> exportedInterface_;
    std::shared_ptr<ExportedObject> exportedObject_;
    std::shared_ptr<const Interface> remoteInterface_;
};

} // namespace platform::tube
