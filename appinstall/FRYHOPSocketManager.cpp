/*
 * Answers connection requests from the service by opening a socket back to the asking device and
 * passing its frames to the delegate. A request goes from incomingData through
 * handleHOPRelayConnection to connectionCompleted, which replaces the current socket; from then on
 * the socket's read callback feeds the delegate's queue. The current socket is managed on the
 * internal queue, and the public write and reset calls wait on that queue, so they must not be
 * made from it. A generation number ties each queued frame to the socket it came from.
 */
#include "appinstall/FRYHOPSocketManager.h"

#include "appinstall/FRYErrors.h"
#include "appinstall/FRYLog.h"
#include "appinstall/FRYUtilities.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/PropertyList.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/HOPSocket.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace appinstall {

using platform::Error;
using platform::Value;
namespace hop = platform::hop;

static constexpr const char* kInternalQueueLabel = "com.velbin.Wareferry.SocketManager";
// Serves both as the client time-out option when a stream is opened and, scaled by the clock, as
// the send time-out on the finished descriptor.
static constexpr int64_t kStreamTimeoutSeconds = 60;
// How much a socket reads ahead of its delegate: a few of the phone's usual 1 MiB frames, so
// the stream keeps moving while the delegate takes its turn with one.
static constexpr size_t kReadAheadBytes = size_t(4) << 20;

// The socket-open options of a transfer's stream.
static platform::Dictionary socketOptions(const std::string& streamName) {
    return {{hop::HOPOpenSocketOptionTransportKey, 1},
            {hop::HOPOpenSocketOptionPriorityKey, 300},
            {hop::HOPOpenSocketOptionStreamNameKey, streamName},
            {hop::HOPOpenSocketOptionClientTimeoutKey, uint64_t(kStreamTimeoutSeconds)}};
}

// "type" as an unsigned 16-bit number; a missing or non-numeric value reads as 0.
static uint16_t requestType(const platform::Dictionary& request) {
    // The cast keeps the low 16 bits, so 65537 reads as 1. The 0 for a missing type matches no
    // case in incomingData and ends in its unknown-message branch.
    auto it = request.find("type");
    if (it == request.end() || !it->second.isNumber())
        return 0;
    return uint16_t(it->second.asInt());
}

static std::string requestUUID(const platform::Dictionary& request) {
    // A UUID of another type is treated like a missing one: the result is an empty string, not a
    // failure.
    auto it = request.find("UUID");
    return it != request.end() && it->second.isString() ? it->second.asString() : std::string();
}

// Reads the flags first because F_SETFL replaces the whole set: O_RDWR | O_NONBLOCK must go back
// as O_RDWR, with other status flags such as O_APPEND kept. An empty result means success, so
// callers test for a value to find failure.
std::optional<Error> _RemoveNonBlockFromFD(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1) {
        // errno is captured here, before the logging below can make calls that overwrite it.
        Error underlying =
            FRYCreateError(__func__, __LINE__, platform::kPOSIXErrorDomain, errno, nullptr);
        return FRYCreateAndLogError("_RemoveNonBlockFromFD", __LINE__, FRYErrorDomain,
                                    kFRYErrorGeneric, &underlying, nullptr,
                                    "Failed to get socket flags");
    }
    if (::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        Error underlying =
            FRYCreateError(__func__, __LINE__, platform::kPOSIXErrorDomain, errno, nullptr);
        return FRYCreateAndLogError("_RemoveNonBlockFromFD", __LINE__, FRYErrorDomain,
                                    kFRYErrorGeneric, &underlying, nullptr,
                                    "Failed to remove nonblock from flags");
    }
    return std::nullopt;
}

FRYHOPSocketManager::FRYHOPSocketManager(
    std::weak_ptr<FRYHOPSocketManagerDelegateProtocol> delegate,
    std::shared_ptr<platform::dispatch::Queue> queue)
    : delegate_(std::move(delegate)), queue_(std::move(queue)),
      internalQueue_(platform::dispatch::Queue::serial(kInternalQueueLabel)) {}

// Invalidates directly instead of waiting on the internal queue. Callbacks on that queue take
// temporary strong references, so the last one may be released there, and a sync onto the queue
// already running would deadlock.
FRYHOPSocketManager::~FRYHOPSocketManager() {
    if (socket_)
        socket_->invalidate();
}

// Construction takes two steps because the service needs a shared pointer to the manager, which
// does not exist inside the constructor. Returning null before addDelegate leaves nothing
// registered.
std::shared_ptr<FRYHOPSocketManager>
FRYHOPSocketManager::initWithDelegate(std::weak_ptr<FRYHOPSocketManagerDelegateProtocol> delegate,
                                      std::shared_ptr<platform::dispatch::Queue> queue) {
    std::shared_ptr<FRYHOPSocketManager> manager(
        new FRYHOPSocketManager(std::move(delegate), std::move(queue)));
    manager->service_ = hop::HOPService::initWithService(kFRYHOPServiceName);
    if (!manager->service_) {
        FRYLog(kFRYLogLevelError, "-[FRYHOPSocketManager initWithDelegate:queue:]",
               "Failed to create HOPService for %@", kFRYHOPServiceName);
        return nullptr;
    }
    manager->service_->addDelegate(manager, manager->internalQueue_);
    return manager;
}

// Treats unreadable data and property lists that are not dictionaries alike: both become an empty
// request, whose type reads as 0 and is logged as unknown. Nothing is reported back to the sender.
void FRYHOPSocketManager::incomingData(hop::HOPService&, const std::string&,
                                       const platform::Data& data, const std::string& fromID,
                                       const hop::HOPMessageContext& context) {
    platform::dispatch::assertOnQueue(internalQueue_);
    auto parsed = platform::readPropertyList(data);
    Value object = parsed.ok() ? *parsed : Value();
    FRYLog(kFRYLogLevelDebug, "-[FRYHOPSocketManager service:account:incomingData:fromID:context:]",
           "Got HOP message from identifier %@: %@", fromID, object);
    // A named object, so that the reference below has something to bind to that lives until the
    // switch is done.
    const platform::Dictionary empty;
    const platform::Dictionary& request = object.isDictionary() ? object.asDictionary() : empty;
    switch (requestType(request)) {
    case 1:
        handleHOPRelayConnection(request, fromID, requestUUID(request), context);
        return;
    // Type 2 is recognised but needs no action, so it returns without reaching the unknown-message
    // log.
    case 2:
        return;
    default:
        FRYLog(kFRYLogLevelError,
               "-[FRYHOPSocketManager service:account:incomingData:fromID:context:]",
               "Error: unknown message!");
    }
}

// Starts an asynchronous open and returns; the current socket is left alone until the new
// connection is ready. The UUID from the request becomes the stream name, and the context travels
// along to the finished FRYSocket.
void FRYHOPSocketManager::handleHOPRelayConnection(const platform::Dictionary&,
                                                   const std::string& fromID,
                                                   const std::string& uuid,
                                                   const hop::HOPMessageContext& context) {
    static constexpr const char* function =
        "-[FRYHOPSocketManager handleHOPRelayConnection:fromID:UUID:context:]";
    FRYLog(kFRYLogLevelNotice, function, "Got connection request with HOP ID %@",
           context.outgoingResponseIdentifier);
    std::optional<hop::HOPDevice> device = service_->deviceForFromID(fromID);
    if (!device) {
        FRYLog(kFRYLogLevelError, function, "Failed to look up HOPDevice for from ID %@", fromID);
        return;
    }
    // The completion holds the connection until it runs; the manager keeps none before.
    auto holder = std::make_shared<std::shared_ptr<hop::HOPSocket>>();
    std::weak_ptr<FRYHOPSocketManager> weak = weak_from_this();
    *holder = hop::HOPSocket::initSocketWithDevice(
        *device, socketOptions(uuid),
        [weak, holder, context](const std::optional<Error>& error) {
            // This block is given the serial internal queue, on which the request is also handled,
            // so a block queued there starts after the holder has been filled. Moving the
            // connection out leaves the holder empty and no longer keeping it alive.
            std::shared_ptr<hop::HOPSocket> connection = std::move(*holder);
            // With the manager gone nobody else would take the connection, so it is closed here.
            if (auto manager = weak.lock())
                manager->connectionCompleted(std::move(connection), error, context);
            else if (connection)
                connection->close();
        },
        internalQueue_);
}

// Replaces the current socket with the new connection. The old one is ended only after the open
// and the switch to blocking mode have both succeeded, so a failed attempt does not disturb a
// running transfer.
void FRYHOPSocketManager::connectionCompleted(std::shared_ptr<hop::HOPSocket> connection,
                                              const std::optional<Error>& error,
                                              const hop::HOPMessageContext& context) {
    static constexpr const char* function =
        "-[FRYHOPSocketManager handleHOPRelayConnection:fromID:UUID:context:]_block_invoke";
    platform::dispatch::assertOnQueue(internalQueue_);
    if (error || !connection) {
        FRYLog(kFRYLogLevelError, function, "Error creating HOPDeviceConnection (error: %@)!",
               error ? Value(error->description()) : Value());
        return;
    }
    FRYLog(kFRYLogLevelNotice, function, "Connection complete");
    // The send time-out set below bounds writes that block; on a non-blocking descriptor a full
    // buffer would fail the write at once instead.
    if (_RemoveNonBlockFromFD(connection->socket())) {
        connection->close();
        return;
    }
    // A phone that stops reading must not hold the writer (and every queue waiting on it)
    // for good: a write that cannot go on within the stream's time-out fails.
    const auto timeout = std::chrono::duration_cast<std::chrono::microseconds>(
        platform::Clock::scaled(std::chrono::seconds(kStreamTimeoutSeconds)));
    // The microsecond field must stay below one million, hence the split: 60 s gives {60, 0}, and
    // a scaled 1.5 s gives {1, 500000}.
    const timeval tv{time_t(timeout.count() / 1000000), suseconds_t(timeout.count() % 1000000)};
    ::setsockopt(connection->socket(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    // Passing an error makes the delegate hear of a close, queued ahead of the new connection's
    // frames. This also happens when no socket was open.
    _onInternalQueue_resetSocketBecauseOfError(FRYCreateError(
        function, __LINE__, FRYErrorDomain, kFRYErrorConnectionEnded, "Force-closing socket"));
    std::weak_ptr<FRYHOPSocketManager> weak = weak_from_this();
    // The callback must know its own socket, whose address exists only after the init call
    // returns. The shared cell is filled in afterwards; the pointer is used for comparison only
    // and is not dereferenced.
    auto socket = std::make_shared<const FRYSocket*>(nullptr);
    // Read after the reset above, which moves the number on if a socket was open. Replacing the
    // first socket takes it from 0 to 1: new frames carry 1, and old ones still queued with 0 are
    // dropped.
    const uint64_t generation = socketGeneration_.load();
    auto readAhead = std::make_shared<FRYFrameReadAhead>(kReadAheadBytes);
    socket_ = FRYSocket::initWithHOPDeviceConnection(
        std::move(connection), context,
        [weak, socket, generation, readAhead](std::optional<Value> object,
                                              const std::optional<Error>& error) {
            if (auto manager = weak.lock())
                manager->_readSourceReturnedDictionaryOrData(*socket, generation, readAhead,
                                                             std::move(object), error);
        });
    *socket = socket_.get();
    // Reading starts last, once both socket_ and the cell are set; an earlier callback would
    // compare against a null pointer.
    socket_->resumeReadSource();
}

// Runs on the socket's read queue. A missing object means the stream has ended, with or without an
// error; otherwise the frame is charged to the read-ahead and queued for the delegate.
void FRYHOPSocketManager::_readSourceReturnedDictionaryOrData(const FRYSocket* from,
                                                              uint64_t generation,
                                                              const std::shared_ptr<FRYFrameReadAhead>& readAhead,
                                                              std::optional<Value> object,
                                                              const std::optional<Error>& error) {
    if (!object) {
        // Every frame read before the end is handled first.
        readAhead->drain();
        // Entered only after the drain: a delegate still handling a frame may be waiting on the
        // internal queue in writeDictionary, so draining while on that queue would deadlock.
        internalQueue_->sync([&] {
            // A socket that has been replaced meanwhile ends nothing else.
            if (socket_.get() == from)
                _onInternalQueue_resetSocketBecauseOfError(error);
        });
        return;
    }
    auto delegate = delegate_.lock();
    // Checked before admit, so a dropped frame takes no read-ahead room that no task would give
    // back.
    if (!delegate || !queue_) {
        FRYLog(kFRYLogLevelError,
               "-[FRYHOPSocketManager _readSourceReturnedDictionaryOrData:error:]",
               "No delegate/queue set; dropping received message: %@", *object);
        return;
    }
    // A dictionary counts as the longest one a frame carries.
    const size_t bytes = object->isData() ? object->asData().size() : kFRYMaxDictionaryFrameLength;
    // Charges the frame against the limit of 4,194,304 bytes, as much as four 1 MiB frames. The
    // task below gives back the same count.
    readAhead->admit(bytes);
    std::weak_ptr<FRYHOPSocketManager> weak = weak_from_this();
    FRYRunTransactionalTask(queue_, [weak, delegate, generation, readAhead, bytes,
                                     object = std::move(*object)] {
        // The socket may have ended while this frame waited for the queue.
        auto manager = weak.lock();
        // Checked on the delegate's queue, just before delivery, because the socket can end at any
        // time after the frame was queued. The number is atomic since it changes on the internal
        // queue.
        if (manager && manager->socketGeneration_.load() == generation)
            delegate->receivedDictionaryOrData(object);
        // Also reached for skipped frames; otherwise their bytes would stay charged and a drain
        // would keep waiting for them.
        readAhead->handled(bytes);
    });
}

// Ends the socket, if there is one, and tells the delegate only when given an error. Without a
// socket the generation stays put, but an error is still passed on.
void FRYHOPSocketManager::_onInternalQueue_resetSocketBecauseOfError(
    const std::optional<Error>& error) {
    platform::dispatch::assertOnQueue(internalQueue_);
    if (socket_) {
        // Moved on before the socket is invalidated, so frames already queued count as stale from
        // the moment it begins to end.
        ++socketGeneration_;
        socket_->invalidate();
        socket_.reset();
    }
    auto delegate = delegate_.lock();
    if (!error || !delegate || !queue_)
        return;
    // Queued, not waited for: the delegate's queue may itself be waiting on the internal queue.
    // The task holds the delegate strongly until it has run.
    FRYRunTransactionalTask(
        queue_, [delegate, error = *error] { delegate->socketDidCloseWithError(error); });
}

// Does nothing without a socket. A failed shutdown message is only logged, and the socket is ended
// all the same.
void FRYHOPSocketManager::resetSocket() {
    internalQueue_->sync([&] {
        if (!socket_)
            return;
        Error error;
        if (!socket_->writeShutdownMessageWithError(&error))
            FRYLog(kFRYLogLevelError, "-[FRYHOPSocketManager resetSocket]_block_invoke",
                   "Failed to write orderly shutdown message to socket: %@", error);
        _onInternalQueue_resetSocketBecauseOfError(std::nullopt);
    });
}

// False has two meanings. After a failed write the error is set, the socket is gone and a close
// has been queued for the delegate; with no socket the error is left untouched and the delegate
// hears nothing.
bool FRYHOPSocketManager::writeDictionary(const platform::Dictionary& dictionary, Error* error) {
    bool written = false;
    internalQueue_->sync([&] {
        std::optional<Error> failure;
        if (socket_) {
            Error e;
            written = socket_->writeDictionary(dictionary, &e);
            if (!written)
                failure = std::move(e);
        }
        if (written)
            return;
        // With no socket the failure is empty, which makes this call a no-op.
        _onInternalQueue_resetSocketBecauseOfError(failure);
        if (failure)
            platform::setError(error, *failure);
    });
    return written;
}

// Only logs. A message that could not be sent does not affect the current socket.
void FRYHOPSocketManager::didSendWithSuccess(hop::HOPService&, const std::string&,
                                             const std::string& identifier, bool success,
                                             const std::optional<Error>& error) {
    static constexpr const char* function =
        "-[FRYHOPSocketManager service:account:identifier:didSendWithSuccess:error:]";
    if (success)
        return;
    // A failure that arrives without an error gets a generic one, so the log line below has
    // something to print.
    Error reported = error ? *error
                           : FRYCreateAndLogError(function, __LINE__, FRYErrorDomain,
                                                  kFRYErrorGeneric, nullptr, nullptr,
                                                  "HOP called its didSend callback for failure "
                                                  "but with a nil error message");
    FRYLog(kFRYLogLevelError, function, "Error occurred sending message %@ : %@", identifier,
           reported);
}

} // namespace appinstall
