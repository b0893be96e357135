/*
 * Gives a process its end of one named hopd service: sends go out, and what hopd reports comes
 * back to delegates on their own queues. initWithService connects, opens the service and waits for
 * the answer. The public send methods build a request and hand it to sendRequest, which checks it,
 * gives it an identifier and picks the call to hopd. Calls from hopd enter through the rows of
 * exportCallbacks and reach delegates by way of deliverIncoming, forEachDelegate or didSwitch.
 * mutex_ guards the connection, the devices, the delegates and the calls kept for the first
 * delegate. After an interruption, reopen opens the service again.
 */
#include "platform/hop/HOPService.h"

#include "platform/dispatch/Clock.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/Uuid.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/HOPLinkFrame.h"
#include "platform/hop/HOPProtocol.h"
#include "platform/hop/HOPSendRules.h"
#include "platform/log/Logger.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Proxy.h"
#include "platform/tube/Row.h"
#include "platform/tube/Service.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <variant>

namespace platform::hop {

using Proto = HOPDaemonProtocol;
using ClientProto = HOPClientProtocol;

static const log::Logger& serviceLog() {
    // Never deleted, so a line logged while the process destroys its static objects still finds
    // its logger.
    static const auto* logger = new log::Logger("com.velbin.hop", "service");
    return *logger;
}

// The waits after failed attempts run 100 ms, 200 ms, 400 ms and so on up to 6.4 s; the next
// doubling would give 12.8 s, so 10 s is used from then on.
static constexpr Clock::Duration kFirstReopenDelay = std::chrono::milliseconds(100);
static constexpr Clock::Duration kLongestReopenDelay = std::chrono::seconds(10);

// Whether the test switch lists the service; read when the service opens (again), not at
// each send, which would cost a file open per message.
static bool sendsRefusedFor(const std::string& service) {
    // A file that is missing or cannot be read means that no service is refused.
    std::FILE* f = std::fopen(DevicePath(kHOPRefusedServicesPath).c_str(), "r");
    if (!f)
        return false;
    char line[512];
    bool refused = false;
    while (!refused && std::fgets(line, sizeof line, f)) {
        std::string name(line);
        // Both line endings are stripped, so a name ended by \r\n compares like one ended by \n.
        // What is left must equal the service exactly: a trailing space, or a longer name with the
        // same start, does not match.
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
            name.pop_back();
        refused = name == service;
    }
    std::fclose(f);
    return refused;
}

// Logs the cause and wraps it, so callers get one HOP error code for a failed call to hopd and can
// still find the tube error inside it. reopen calls this for the log line alone.
static Error unavailable(const Error& why) {
    serviceLog().error("hopd cannot be reached: %{public}@", why);
    return Error(HOPErrorDomain, kHOPErrorServiceUnavailable,
                 Dictionary{{kErrorDescriptionKey, "the messaging service cannot be reached"}},
                 std::make_shared<Error>(why));
}

// Waits for the one answer of a call to hopd: its reply values, or the error that ended it.
// The waiting thread reads the answer itself, so a call made on the connection's own queue
// (a delegate's queue may be it) does not wait for itself.
template <class E, class... A> static auto callAndWait(const std::shared_ptr<tube::Connection>& c,
                                                       const A&... args) {
    using Values = typename tube::ReplyTraits<typename E::Answer>::Values;
    using Outcome = std::variant<Values, Error>;
    // Callers test the outcome for Error first; the other alternative, index 0, holds the reply
    // values in the order of the endpoint's Returns.
    auto answer = tube::Proxy<Proto>(c).callSync<E>(args...);
    if (!answer.ok())
        return Outcome(answer.error());
    return Outcome(std::move(*answer));
}

std::shared_ptr<HOPService> HOPService::initWithService(const std::string& service,
                                                        bool manuallyAcknowledge) {
    // Opening is a second step because it uses weak_from_this, which gives an empty pointer until
    // a shared_ptr owns the object; from the constructor the callbacks would never find the
    // service. When open fails, letting go of this pointer runs the destructor, which cancels the
    // connection.
    auto out = std::shared_ptr<HOPService>(new HOPService(service));
    if (!out->open(manuallyAcknowledge))
        return nullptr;
    return out;
}

HOPService::HOPService(std::string service) : service_(std::move(service)) {}

// By now the weak references to this object have expired, so a callback or a retry still on its
// way finds no service and stops.
HOPService::~HOPService() {
    if (auto c = connection())
        c->cancel();
}

std::shared_ptr<tube::Connection> HOPService::connection() const {
    std::lock_guard lock(mutex_);
    return connection_;
}

// The handlers hold the service weakly. The service owns the connection and the connection holds
// the handlers, so a strong reference here would close a ring and the destructor would never run.
void HOPService::exportCallbacks(tube::Connection& connection) {
    std::weak_ptr<HOPService> weak = weak_from_this();
    // The rows run on the connection's queue, which connect makes serial, so calls from hopd are
    // handled one at a time.
    auto here = tube::onConnectionQueue();
    auto callbacks = tube::service<ClientProto>(
        tube::row<ClientProto::Incoming>(nullptr, here,
                                         [weak](const tube::Caller&, const Dictionary& payload,
                                                const Dictionary& context) {
                                             if (auto s = weak.lock())
                                                 s->incoming(payload, context);
                                         }),
        tube::row<ClientProto::IncomingResource>(
            nullptr, here,
            [weak](const tube::Caller&, const FileDescriptor&, const std::string& path,
                   const Dictionary& metadata, const Dictionary& context) {
                if (auto s = weak.lock())
                    s->incomingResource(path, metadata, context);
            }),
        tube::row<ClientProto::DidSend>(nullptr, here,
                                        [weak](const tube::Caller&, const std::string& id, bool ok,
                                               const tube::MaybeError& error) {
                                            if (auto s = weak.lock())
                                                s->didSend(id, ok, error);
                                        }),
        tube::row<ClientProto::DevicesChanged>(nullptr, here,
                                               [weak](const tube::Caller&, const Array& devices,
                                                      bool connected) {
                                                   if (auto s = weak.lock())
                                                       s->devicesDidChange(devices, connected);
                                               }),
        tube::row<ClientProto::DidSwitch>(
            nullptr, here,
            [weak](const tube::Caller&, const Dictionary& device, tube::OnceReply<> reply) {
                // The reply moves into shared storage so that the copies of acknowledge, which
                // travel to the delegates' queues, all answer through the same reply object.
                auto shared = std::make_shared<tube::OnceReply<>>(std::move(reply));
                auto acknowledge = [shared] {
                    if (*shared)
                        (*shared)();
                };
                if (auto s = weak.lock())
                    return s->didSwitch(device, acknowledge);
                // With the service gone there is no delegate to ask, but hopd still expects an
                // answer, so it gets one at once.
                acknowledge();
            }),
        tube::row<ClientProto::RegistryNotification>(
            nullptr, here, [](const tube::Caller&, const std::string&, const Dictionary&, const Array&) {}));
    callbacks.exportOn(connection);
}

// Until hopd is back, each attempt to open the service again waits twice as long as the one
// before, up to the longest delay.
void HOPService::reopen(bool manual, Clock::Duration delay) {
    std::weak_ptr<HOPService> weak = weak_from_this();
    auto c = connection();
    // The first attempt goes out at once; the delay counts only after a failure. An answer that
    // the service is not opened ends the attempts, because only the error handler schedules
    // another.
    tube::Proxy<Proto>(c).call<Proto::OpenService>(
        service_, manual,
        [weak](bool opened, Array devices, tube::MaybeError) {
            auto s = weak.lock();
            if (!s || !opened)
                return;
            s->refused_ = sendsRefusedFor(s->service_);
            s->setDevices(devices);
        },
        [weak, manual, delay, queue = c->queue()](const Error& e) {
            unavailable(e);
            // A connection that failed to connect is spent: the next attempt makes another.
            queue->after(delay, [weak, manual, delay] {
                auto s = weak.lock();
                if (!s)
                    return;
                // connect must come first: reopen calls over whatever connection() returns, which
                // would otherwise still be the spent one.
                s->connect(manual);
                s->reopen(manual, std::min(delay * 2, kLongestReopenDelay));
            });
        });
}

void HOPService::connect(bool manual) {
    auto c = tube::Connection::create(kHOPTubeServiceName,
                                      dispatch::Queue::serial("com.velbin.hop.service"));
    // The callbacks and handlers are set before resume, so they are in place when the first call
    // from hopd arrives.
    exportCallbacks(*c);
    c->setEventHandler([](const tube::Event&) {});
    // A restarted hopd knows nothing of this client: open the service again.
    std::weak_ptr<HOPService> weak = weak_from_this();
    c->setInterruptionHandler([weak, manual] {
        if (auto self = weak.lock())
            self->reopen(manual, kFirstReopenDelay);
    });
    c->resume();
    std::shared_ptr<tube::Connection> old;
    {
        // The new connection takes its place before the old one is cancelled, so a send in between
        // finds a connection. The cancel waits until the lock is released, so nothing it sets off
        // runs with mutex_ held. On the first open there is no old one.
        std::lock_guard lock(mutex_);
        old = std::exchange(connection_, c);
    }
    if (old)
        old->cancel();
}

bool HOPService::open(bool manual) {
    refused_ = sendsRefusedFor(service_);
    connect(manual);
    auto outcome = callAndWait<Proto::OpenService>(connection(), service_, manual);
    if (auto* failed = std::get_if<Error>(&outcome)) {
        unavailable(*failed);
        return false;
    }
    auto& [opened, devices, error] = std::get<0>(outcome);
    if (!opened) {
        serviceLog().error("the service %{public}s is not open to this process", service_);
        return false;
    }
    // Filled before the caller gets the service: sendRequest looks for an active device in this
    // list to choose between posting a send and waiting for hopd's answer.
    setDevices(devices);
    return true;
}

void HOPService::addDelegate(std::weak_ptr<HOPServiceDelegate> delegate,
                             std::shared_ptr<dispatch::Queue> queue) {
    std::vector<std::function<void(HOPServiceDelegate&, HOPService&)>> kept;
    {
        // Adding the delegate and taking the kept calls happen under one lock. A call arriving
        // meanwhile is either kept in time to be taken here or finds the delegate; none falls
        // between. The swap leaves the list empty, so only the first delegate gets the kept calls.
        std::lock_guard lock(mutex_);
        delegates_.push_back({delegate, queue});
        kept.swap(beforeDelegate_);
    }
    auto self = shared_from_this();
    for (auto& call : kept)
        queue->async([self, call = std::move(call), delegate] {
            if (auto d = delegate.lock())
                call(*d, *self);
        });
}

void HOPService::removeDelegate(const std::shared_ptr<HOPServiceDelegate>& delegate) {
    std::lock_guard lock(mutex_);
    // Compares the objects, not the entries, so a delegate added twice loses both entries. Work
    // already put on its queue still runs while the delegate lives.
    std::erase_if(delegates_, [&](const DelegateEntry& e) { return e.delegate.lock() == delegate; });
}

std::vector<HOPDevice> HOPService::devices() const {
    std::lock_guard lock(mutex_);
    return devices_;
}

std::optional<HOPDevice> HOPService::deviceForFromID(const std::string& fromID) const {
    // HOPDefaultPairedDevice stands for whichever device is active, so it matches by that flag and
    // not by identifier. The loop runs over a copy of the list, so no lock is held; the first
    // match wins.
    for (const auto& d : devices())
        if (d.fromID() == fromID || (fromID == HOPDefaultPairedDevice && d.isActive))
            return d;
    return std::nullopt;
}

bool HOPService::sendMessage(const Dictionary& message, const Destinations& destinations,
                             int64_t priority, const Dictionary& options, std::string* identifier,
                             Error* error) {
    return sendRequest(Dictionary{{request::kType, frame::kTypeMessage}, {request::kPayload, message}},
                       destinations, priority, options, identifier, error);
}

bool HOPService::sendData(const Data& data, const Destinations& destinations, int64_t priority,
                          const Dictionary& options, std::string* identifier, Error* error) {
    return sendRequest(Dictionary{{request::kType, frame::kTypeData}, {request::kPayload, data}},
                       destinations, priority, options, identifier, error);
}

bool HOPService::sendProtobuf(const HOPProtobuf& protobuf, const Destinations& destinations,
                              int64_t priority, const Dictionary& options, std::string* identifier,
                              Error* error) {
    // The type and the response flag travel beside the bytes under their own keys; incoming reads
    // the same keys and casts the type back to 16 bits.
    return sendRequest(Dictionary{{request::kType, frame::kTypeProtobuf},
                                  {request::kPayload, protobuf.data},
                                  {request::kProtobufType, int64_t(protobuf.type)},
                                  {request::kProtobufIsResponse, protobuf.isResponse}},
                       destinations, priority, options, identifier, error);
}

bool HOPService::sendResourceAtURL(const std::string& url, const Dictionary& metadata,
                                   const Destinations& destinations, int64_t priority,
                                   const Dictionary& options, std::string* identifier, Error* error) {
    // The string goes to open as it stands, so it has to be a file path. O_CLOEXEC keeps the
    // descriptor from programs this process may start.
    int fd = ::open(url.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, Error(HOPErrorDomain, kHOPErrorInvalidSend,
                              Dictionary{{kErrorDescriptionKey, "the resource cannot be opened"}},
                              std::make_shared<Error>(Error::posix(errno))));
        return false;
    }
    return sendResourceWithDescriptor(FileDescriptor(fd), metadata, destinations, priority, options,
                                      identifier, error);
}

bool HOPService::sendResourceWithDescriptor(const FileDescriptor& file, const Dictionary& metadata,
                                            const Destinations& destinations, int64_t priority,
                                            const Dictionary& options, std::string* identifier,
                                            Error* error) {
    // Checked here because sendRequest takes any non-null file pointer as a resource send and does
    // not look at the descriptor.
    if (!file.valid()) {
        setError(error,
                 Error::withDescription(HOPErrorDomain, kHOPErrorInvalidSend, "no resource"));
        return false;
    }
    // The request has no type or payload, as the content travels by descriptor. Passing a pointer
    // is enough: a file send waits for hopd's answer, so the descriptor is not needed after the
    // call returns.
    return sendRequest(Dictionary{{request::kMetadata, metadata}}, destinations, priority, options,
                       identifier, error, &file);
}

// A send given a UUID goes under it, so the sender knows the identifier of its result before
// the send; any other send under a new one.
static std::string sendIdentifier(const Dictionary& options) {
    auto uuid = options.find(HOPSendMessageOptionUUIDKey);
    // Only data of exactly 16 bytes counts as a UUID. A value of 15 bytes, or a string, is passed
    // over without an error and the send gets a random identifier.
    if (uuid != options.end() && uuid->second.isData() && uuid->second.asData().size() == 16) {
        Uuid::Bytes bytes;
        std::copy_n(uuid->second.asData().begin(), 16, bytes.begin());
        return Uuid(bytes).string();
    }
    return Uuid::random().string();
}

bool HOPService::sendRequest(Dictionary request, const Destinations& destinations, int64_t priority,
                             const Dictionary& options, std::string* identifier, Error* error,
                             const FileDescriptor* file) {
    // The local checks come before an identifier is made or hopd is called. On each failing path
    // the caller's identifier is left as it was; only a send that was posted or accepted writes
    // it.
    if (destinations.empty()) {
        setError(error, Error::withDescription(HOPErrorDomain, kHOPErrorInvalidSend, "no destination"));
        return false;
    }
    if (auto wrong = HOPSendRules::refusal(priority, options)) {
        setError(error, *wrong);
        return false;
    }
    // Relaxed order is enough because the flag stands alone: no other data is read on the strength
    // of it. reopen may change it while sends go on.
    if (refused_.load(std::memory_order_relaxed)) {
        setError(error, Error::withDescription(HOPErrorDomain, kHOPErrorNotDelivered,
                                               "sends of this service are refused"));
        return false;
    }
    const std::string id = sendIdentifier(options);
    request[request::kIdentifier] = id;
    // With a phone to send to, hopd has nothing more to refuse at once: the send goes
    // without waiting for it. Without one, hopd says whether it takes the send.
    if (!file && hasActiveDevice()) {
        // True from here means posted, not delivered; the outcome comes later through
        // didSendWithSuccess. A file never goes this way, since Post has no place for a
        // descriptor.
        post(request, priority, options, id);
        if (identifier)
            *identifier = id;
        return true;
    }
    // Both branches must have one type, which holds because SendResource and Send declare the same
    // Returns. Changing the reply of one alone stops this from compiling.
    auto outcome = file ? callAndWait<Proto::SendResource>(connection(), *file, request, priority, options)
                        : callAndWait<Proto::Send>(connection(), request, priority, options);
    if (auto* failed = std::get_if<Error>(&outcome)) {
        setError(error, unavailable(*failed));
        return false;
    }
    auto& [accepted, refusal] = std::get<0>(outcome);
    if (!accepted) {
        // A refusal that names no error still gives the caller one, the plain invalid-send error.
        setError(error, refusal.value_or(Error(HOPErrorDomain, kHOPErrorInvalidSend)));
        return false;
    }
    if (identifier)
        *identifier = id;
    return true;
}

bool HOPService::hasActiveDevice() const {
    // Looks at the list hopd sent last, which may lag behind. A send posted on a stale list and
    // then refused comes back as a failed result.
    std::lock_guard lock(mutex_);
    for (const auto& d : devices_)
        if (d.isActive)
            return true;
    return false;
}

// The caller has already been told true when a post fails, so the failure goes to the delegates as
// the send's result, under the same identifier.
void HOPService::post(const Dictionary& request, int64_t priority, const Dictionary& options,
                      const std::string& identifier) {
    std::weak_ptr<HOPService> weak = weak_from_this();
    tube::Proxy<Proto>(connection())
        .call<Proto::Post>(request, priority, options, [weak, identifier](const Error& e) {
            if (auto s = weak.lock())
                s->didSend(identifier, false, unavailable(e));
        });
}

bool HOPService::cancelIdentifier(const std::string& identifier, Error* error) {
    auto outcome = callAndWait<Proto::Cancel>(connection(), identifier);
    if (auto* failed = std::get_if<Error>(&outcome)) {
        setError(error, unavailable(*failed));
        return false;
    }
    // The outer get picks the reply out of the outcome, the inner one its single bool. False means
    // hopd answered but had nothing to cancel, unlike the error above, where no answer came.
    if (!std::get<0>(std::get<0>(outcome))) {
        setError(error, Error::withDescription(HOPErrorDomain, kHOPErrorInvalidSend,
                                               "no unsent send of that identifier"));
        return false;
    }
    return true;
}

// One-way and without an error handler, so a failure to reach hopd is not reported to the caller.
void HOPService::sendAckForMessageWithContext(const HOPMessageContext& context) {
    tube::Proxy<Proto>(connection()).call<Proto::Ack>(context.toDictionary());
}

void HOPService::updateSubServices(const std::vector<std::string>& subServices) {
    tube::Proxy<Proto>(connection()).call<Proto::SubServices>(Array(subServices.begin(), subServices.end()));
}

void HOPService::setDevices(const Array& devices) {
    // The list is built before the lock is taken, so mutex_ is held just for the exchange. Values
    // that do not decode as a device are left out, and the new list replaces the old one whole.
    std::vector<HOPDevice> list;
    for (const auto& v : devices)
        if (auto d = HOPDevice::fromValue(v))
            list.push_back(*d);
    std::lock_guard lock(mutex_);
    devices_ = std::move(list);
}

// On the connection's queue. Each delegate gets its call on its own queue, never through a
// wait for it: a sync there would hold the connection while that queue is busy, and so every
// answer the connection must bring to whatever that queue waits for. A lone delegate whose
// queue is idle is called right here, as its queue's drain, which spares waking a thread for
// each message; with several, a slow one must not hold up the others.
void HOPService::forEachDelegate(std::function<void(HOPServiceDelegate&, HOPService&)> call) {
    std::vector<DelegateEntry> entries;
    {
        // The entries are copied so that no delegate is called with mutex_ held: one that calls
        // devices() or removeDelegate takes the same lock. A delegate removed after the copy may
        // still get this call.
        std::lock_guard lock(mutex_);
        entries = delegates_;
    }
    auto self = shared_from_this();
    for (const auto& e : entries) {
        auto work = [self, call, weak = e.delegate] {
            if (auto d = weak.lock())
                call(*d, *self);
        };
        if (entries.size() == 1)
            e.queue->asyncOrRunIfIdle(std::move(work));
        else
            e.queue->async(std::move(work));
    }
}

void HOPService::deliverIncoming(std::function<void(HOPServiceDelegate&, HOPService&)> call) {
    constexpr size_t kMostKept = 256;
    {
        std::lock_guard lock(mutex_);
        if (delegates_.empty()) {
            // Until a delegate is added, the earliest 256 calls are kept in order of arrival and
            // later ones are dropped, which bounds the memory a process without a delegate can
            // use.
            if (beforeDelegate_.size() < kMostKept)
                beforeDelegate_.push_back(std::move(call));
            return;
        }
    }
    forEachDelegate(std::move(call));
}

void HOPService::incoming(const Dictionary& payload, const Dictionary& contextValue) {
    auto context = HOPMessageContext::fromDictionary(contextValue);
    auto type = payload.find(request::kType);
    auto body = payload.find(request::kPayload);
    // A payload without a type, without a body or with a type that is not a string is dropped
    // here, and no delegate hears of it.
    if (type == payload.end() || body == payload.end() || !type->second.isString())
        return;
    const std::string kind = type->second.asString();
    // The closures below may run much later, on another queue or once a delegate is added, so they
    // copy all they use. This local copy also keeps them from capturing the raw this pointer,
    // which naming service_ inside them would do.
    const std::string account = service_;
    if (kind == frame::kTypeMessage && body->second.isDictionary()) {
        Dictionary message = body->second.asDictionary();
        return deliverIncoming([=](HOPServiceDelegate& d, HOPService& s) {
            d.incomingMessage(s, account, message, context.fromID, context);
        });
    }
    if (!body->second.isData())
        return;
    Data data = body->second.asData();
    if (kind == frame::kTypeData)
        return deliverIncoming([=](HOPServiceDelegate& d, HOPService& s) {
            d.incomingData(s, account, data, context.fromID, context);
        });
    // Type 0 and not a response stand when the optional keys are missing or hold another kind of
    // value.
    HOPProtobuf protobuf{0, data, false};
    if (auto t = payload.find(request::kProtobufType); t != payload.end() && t->second.isInteger())
        protobuf.type = uint16_t(t->second.asInt());
    if (auto r = payload.find(request::kProtobufIsResponse); r != payload.end() && r->second.isBool())
        protobuf.isResponse = r->second.asBool();
    deliverIncoming([=](HOPServiceDelegate& d, HOPService& s) {
        d.incomingUnhandledProtobuf(s, account, protobuf, context.fromID, context);
    });
}

void HOPService::incomingResource(const std::string& path, const Dictionary& metadata,
                                  const Dictionary& contextValue) {
    auto context = HOPMessageContext::fromDictionary(contextValue);
    const std::string account = service_;
    // Goes through deliverIncoming like a message, so a file that arrives before the first
    // delegate is kept for it too.
    deliverIncoming([=](HOPServiceDelegate& d, HOPService& s) {
        d.incomingResourceAtURL(s, account, path, metadata, context.fromID, context);
    });
}

void HOPService::didSend(const std::string& identifier, bool ok, const std::optional<Error>& error) {
    const std::string account = service_;
    // Reached both from hopd's DidSend and from a failed post. Unlike incoming traffic, a result
    // is not kept: with no delegate at this moment, nobody is told.
    forEachDelegate([=](HOPServiceDelegate& d, HOPService& s) {
        d.didSendWithSuccess(s, account, identifier, ok, error);
    });
}

void HOPService::devicesDidChange(const Array& devices, bool connected) {
    // The list is stored before the delegates are called, so one that asks for devices() does not
    // see the list from before this change.
    setDevices(devices);
    auto list = this->devices();
    forEachDelegate([=](HOPServiceDelegate& d, HOPService& s) {
        if (connected)
            d.connectedDevicesChanged(s, list);
        else
            d.devicesChanged(s, list);
    });
}

void HOPService::didSwitch(const Dictionary& deviceValue, std::function<void()> acknowledge) {
    // A device that does not decode becomes an empty one rather than ending the method, because
    // hopd still needs the acknowledgement.
    auto device = HOPDevice::fromValue(Value(deviceValue)).value_or(HOPDevice{});
    std::vector<DelegateEntry> entries;
    {
        std::lock_guard lock(mutex_);
        entries = delegates_;
    }
    // hopd goes on once every delegate has acknowledged.
    auto remaining = std::make_shared<std::atomic<size_t>>(entries.size());
    // With no entries the count starts at zero and no work would ever bring it down to the last
    // one, so the answer has to be given here.
    if (entries.empty())
        return acknowledge();
    auto self = shared_from_this();
    for (const auto& e : entries)
        e.queue->async([self, device, acknowledge, remaining, weak = e.delegate] {
            // Each delegate has its own flag, so calling its block twice counts once. With two
            // delegates the count starts at 2: the first block finds 2 and does nothing more, the
            // second finds 1 and acknowledges.
            auto once = std::make_shared<std::atomic<bool>>(false);
            auto one = [acknowledge, remaining, once] {
                if (!once->exchange(true) && remaining->fetch_sub(1) == 1)
                    acknowledge();
            };
            // A delegate that has gone counts as having acknowledged; otherwise the count would
            // never run out and hopd would get no answer.
            if (auto d = weak.lock())
                d->didSwitchActivePairedDevice(*self, device, one);
            else
                one();
        });
}

} // namespace platform::hop
