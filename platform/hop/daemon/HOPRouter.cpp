/*
 * Carries messages, files and socket streams between the watch's client connections and the paired
 * phones, and keeps the pairings. Client rows and link events both end on one serial queue, which
 * guards the maps here in place of a lock. A client's send is checked, encoded, kept in outgoing_
 * and written by flush(), and leaves at the phone's ack, a timeout, a cancel or a newer send that
 * replaces it. A phone must pass admit() and then hello() before its other frames count. What it
 * sends goes to the clients of the named service and is acknowledged at once, or when a manual
 * client acks.
 */
#include "platform/hop/daemon/HOPRouter.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/ReadWrite.h"
#include "platform/foundation/Uuid.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/HOPProtocol.h"
#include "platform/hop/HOPSendRules.h"
#include "platform/hop/HOPTLSRelay.h"
#include "platform/hop/daemon/HOPDirectory.h"
#include "platform/hop/daemon/HOPLinkServer.h"
#include "platform/log/Logger.h"
#include "platform/notify/Notify.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Proxy.h"
#include "platform/tube/Row.h"
#include "platform/tube/Service.h"
#include "platform/tube/UnixSocket.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace hopd {

namespace hop = platform::hop;
namespace frame = platform::hop::frame;
namespace tube = platform::tube;
using platform::Array;
using platform::Dictionary;
using platform::Error;
using platform::Value;
using platform::hop::HOPIdentity;
using Proto = hop::HOPDaemonProtocol;
using ClientProto = hop::HOPClientProtocol;

// The logger is made on first use and never freed, so code that runs while the process exits can
// still log.
static const platform::log::Logger& routerLog() {
    static const auto* logger = new platform::log::Logger("com.velbin.hopd", "router");
    return *logger;
}

// No paired device is the normal state before the first pairing: noted, not an error.
static Error hopError(int64_t code, const std::string& description) {
    const auto level = code == hop::kHOPErrorNoDevice ? platform::log::Logger::Level::Default
                                                      : platform::log::Logger::Level::Error;
    routerLog().log(level, "%{public}s (%lld)", description, (long long)code);
    return Error::withDescription(hop::HOPErrorDomain, code, description);
}

// A NaN would pass every comparison and make the conversion undefined: it counts as none.
static std::chrono::nanoseconds seconds(double s) {
    if (!(s > 0))
        s = 0;
    // The cap comes before the conversion, since a double beyond the range of int64_t has no
    // defined result. So -3 becomes 0, and infinity becomes HOPMaxMessageTimeout.
    return std::chrono::nanoseconds(int64_t(std::min(s, hop::HOPMaxMessageTimeout) * 1e9));
}

// The match is exact and elements that are not strings are passed over. An entitlement that is no
// array, such as a bare string, grants nothing.
static bool listsService(const Value& entitlement, const std::string& service) {
    if (!entitlement.isArray())
        return false;
    for (const auto& v : entitlement.asArray())
        if (v.isString() && v.asString() == service)
            return true;
    return false;
}

// The stored pairings are read once, here: store_ is then the working copy, and save() writes it
// back after a change. shared_from_this() does not work inside a constructor, so the deadline
// callback holds a plain pointer.
HOPRouter::HOPRouter(std::shared_ptr<platform::dispatch::Queue> queue)
    : queue_(std::move(queue)), store_(HOPPairingStore::load()) {
    // The router owns it: it never outlives the router.
    deadlines_ = platform::dispatch::DeadlineSet::create(
        queue_, [this](const std::string& identifier) { timeOut(identifier); });
    // Such a pairing is only reported. It stays in store_, and pinned() answers false for it until
    // its phone has paired again.
    for (const auto& [id, pairing] : store_.pairings)
        if (!HOPIdentity::isFingerprint(pairing.fingerprint))
            routerLog().error("pairing %{public}s has no valid certificate fingerprint; its phone must pair again", id);
}

// Each handler holds the router strongly, so the router lives at least as long as the service
// built here. A handler that gets a reply answers it or moves it into the method, which may park
// it for later, as openSocket() and openPairing() do.
tube::Service HOPRouter::makeService() {
    auto self = shared_from_this();
    // Client connections target the router's queue (see main), so their rows run right there.
    auto q = tube::onConnectionQueue();
    return tube::service<Proto>(
        tube::row<Proto::OpenService>(
            nullptr, q,
            [self](const tube::Caller& c, const std::string& service, bool manual, auto reply) {
                self->openService(c, service, manual, std::move(reply));
            }),
        tube::row<Proto::Send>(nullptr, q,
                               [self](const tube::Caller& c, const Dictionary& request,
                                      int64_t priority, const Dictionary& options, auto reply) {
                                   self->send(c, request, priority, options, std::move(reply));
                               }),
        tube::row<Proto::Post>(nullptr, q,
                               [self](const tube::Caller& c, const Dictionary& request,
                                      int64_t priority, const Dictionary& options) {
                                   self->post(c, request, priority, options);
                               }),
        tube::row<Proto::SendResource>(
            nullptr, q,
            [self](const tube::Caller& c, const platform::FileDescriptor& file,
                   const Dictionary& request, int64_t priority, const Dictionary& options,
                   auto reply) {
                // Messages and files share send(): the valid descriptor passed last is what makes
                // this one a resource.
                self->send(c, request, priority, options, std::move(reply), file);
            }),
        tube::row<Proto::OpenSocket>(nullptr, q,
                                     [self](const tube::Caller& c, const Dictionary& options,
                                            auto reply) {
                                         self->openSocket(c, options, std::move(reply));
                                     }),
        tube::row<Proto::Cancel>(nullptr, q,
                                 [self](const tube::Caller& c, const std::string& id, auto reply) {
                                     reply(self->cancel(c, id));
                                 }),
        tube::row<Proto::Ack>(nullptr, q,
                              [self](const tube::Caller& c, const Dictionary& context) {
                                  self->ack(c, context);
                              }),
        tube::row<Proto::SubServices>(nullptr, q,
                                      [self](const tube::Caller& c, const Array& subServices) {
                                          self->clientOf(c).subServices = subServices;
                                      }),
        tube::row<Proto::Devices>(nullptr, q,
                                  [self](const tube::Caller&, auto reply) {
                                      reply(self->devices());
                                  }),
        tube::row<Proto::ObserveRegistry>(nullptr, q,
                                          [self](const tube::Caller& c, auto reply) {
                                              // The flag is set and the list taken in one turn on
                                              // the queue, so no registry change can fall between
                                              // the snapshot and the first notification.
                                              self->clientOf(c).observesRegistry = true;
                                              reply(self->devices());
                                          }),
        tube::row<Proto::PairingStorePath>(
            nullptr, q, [self](const tube::Caller&, auto reply) {
                // The path and the pairing come together or not at all: without an active phone,
                // or when its directory cannot be opened or made, both are empty.
                const std::string active = self->store_.active;
                if (active.empty())
                    return reply(std::nullopt, std::nullopt);
                auto path = HOPPairingStore::storeDirectory(active);
                if (!path.ok())
                    return reply(std::nullopt, std::nullopt);
                reply(*path, active);
            }),
        tube::row<Proto::OpenPairing>(nullptr, q,
                                      [self](const tube::Caller& c, double seconds, bool accept, auto reply) {
                                          self->openPairing(c, seconds, accept, std::move(reply));
                                      }),
        tube::row<Proto::AcceptPairing>(nullptr, q,
                                        [self](const tube::Caller& c, const std::string& code, auto reply) {
                                            self->acceptPairing(c, code, std::move(reply));
                                        }));
}

// Finds the caller's record by the address of its connection and makes one when there is none. An
// address can be used again after a connection is freed, so the record also keeps a weak pointer
// that tells the old owner from the new.
HOPRouter::Client& HOPRouter::clientOf(const tube::Caller& caller) {
    Client& client = clients_[caller.connection.get()];
    std::weak_ptr<Connection> now = caller.connection;
    // Two weak pointers share an owner when neither orders before the other, and this holds even
    // after the object is gone, when lock() would only give null. A record just made holds an
    // empty pointer, so it counts as different and gets its connection set below.
    const bool same = !client.connection.owner_before(now) && !now.owner_before(client.connection);
    // A record left by an earlier connection at the same address starts afresh.
    if (!same) {
        client = Client();
        client.connection = now;
    }
    return client;
}

// Clears up after a client in an order that matters: its record goes first, so the steps below,
// which hand unacknowledged items to other clients, cannot choose the connection that just ended.
void HOPRouter::connectionEnded(const std::weak_ptr<Connection>& connection) {
    auto same = [&](const std::weak_ptr<Connection>& other) {
        return !connection.owner_before(other) && !other.owner_before(connection);
    };
    for (auto it = clients_.begin(); it != clients_.end(); ++it) {
        if (!same(it->second.connection))
            continue;
        const Connection* key = it->first;
        clients_.erase(it);
        // The ended client's sends still go to the phone, but belong to nobody. Were the old
        // address kept, a later connection at that address could cancel them or be told their
        // results.
        for (auto& [id, out] : outgoing_)
            if (out.client == key)
                out.client = nullptr;
        break;
    }
    // A ceremony whose opener went before any phone came is closed with it; once a phone has
    // come, it waits for the code to be confirmed (or its time).
    if (ceremony_.order != 0 && ceremony_.phone == 0 && (same(ceremony_.opener) || ceremony_.opener.expired()))
        endCeremony("the pairing was closed on the watch");
    // Services with an unacknowledged item that no live client holds. As a set it raises one
    // launch event for a service, even with ten items waiting.
    std::set<std::string> untaken;
    // An item stays with its receivers while one of them is still connected, since that one may
    // yet acknowledge it. Expired receivers are dropped along with the ended one, as their own end
    // may be reported later.
    for (auto& [id, in] : awaitingAck_) {
        std::erase_if(in.receivers, [&](const std::weak_ptr<Connection>& r) { return same(r) || r.expired(); });
        if (in.receivers.empty())
            untaken.insert(in.service);
    }
    // A client that opened the service while the ended one still held them gets them now.
    for (auto& [key, client] : clients_)
        if (auto c = client.connection.lock(); c && client.manualAck) {
            redeliver(c, client.service);
            untaken.erase(client.service);
        }
    // With nobody left to take them, the daemon that serves the service is started for them.
    for (const auto& service : untaken)
        raiseLaunchEvent(service);
}

void HOPRouter::openService(const tube::Caller& caller, const std::string& service, bool manual,
                            tube::OnceReply<bool, Array, tube::MaybeError> reply) {
    // The entitlement is checked before clientOf() is called, so a refused caller leaves no record
    // and any service it opened earlier stays as it was.
    if (!listsService(caller.entitlement(hop::kHOPServicesEntitlement), service)) {
        routerLog().error("pid %d may not open the service %{public}s", caller.pid, service);
        return reply(false, Array{}, hopError(hop::kHOPErrorInvalidSend, "service not entitled"));
    }
    Client& client = clientOf(caller);
    client.service = service;
    client.manualAck = manual;
    // The pidfd goes on naming this process even if its number is given to another one later. If
    // the call fails, the descriptor is not valid and processGone() falls back to /proc.
    if (!client.process.valid())
        client.process = platform::FileDescriptor(int(::syscall(SYS_pidfd_open, caller.pid, 0)));
    // The reply goes out before the redelivery, so the client is told that its service is open
    // before old items are sent to it.
    reply(true, devices(), std::nullopt);
    if (manual)
        redeliver(caller.connection, service);
}

// The checks a send passes before it is queued; the error when it fails one.
static std::optional<Error> refusal(const Dictionary& request, int64_t priority,
                                    const Dictionary& options) {
    if (auto wrong = hop::HOPSendRules::refusal(priority, options))
        return hopError(wrong->code(), wrong->localizedDescription());
    // The identifier is the key of outgoing_ and what the phone's ack names, so a send without one
    // could never be finished.
    auto id = request.find(hop::request::kIdentifier);
    if (id == request.end() || !id->second.isString() || id->second.asString().empty())
        return hopError(hop::kHOPErrorInvalidSend, "a send without an identifier");
    return std::nullopt;
}

static std::string stringOption(const Dictionary& options, const char* key) {
    auto it = options.find(key);
    return it != options.end() && it->second.isString() ? it->second.asString() : std::string();
}

// Builds the body of a message frame under the link's own key names. It may only run after
// refusal() has passed the request, because the identifier is looked up without a test for its
// absence.
static Dictionary linkBody(const std::string& service, const Dictionary& request, int64_t priority,
                           const Dictionary& options) {
    Dictionary body{{frame::kIdentifier, request.find(hop::request::kIdentifier)->second},
                    {frame::kService, service},
                    {frame::kPriority, priority},
                    {frame::kOptions, options}};
    // Keys the request lacks are left out, not sent empty. A request with an identifier, a type
    // and a payload, and no response options, gives six entries: identifier, service, priority,
    // options, type and payload.
    for (auto [from, to] : {std::pair{hop::request::kType, frame::kType},
                            std::pair{hop::request::kPayload, frame::kPayload},
                            std::pair{hop::request::kProtobufType, frame::kProtobufType},
                            std::pair{hop::request::kProtobufIsResponse, frame::kProtobufIsResponse}})
        if (auto it = request.find(from); it != request.end())
            body[to] = it->second;
    std::string inResponse = stringOption(options, hop::HOPSendMessageOptionPeerResponseIdentifierKey);
    if (!inResponse.empty())
        body[frame::kIncomingResponseIdentifier] = inResponse;
    if (auto it = options.find(hop::HOPSendMessageOptionExpectsPeerResponseKey);
        it != options.end() && it->second.isNumber())
        body[frame::kExpectsPeerResponse] = it->second.asBool();
    return body;
}

// A resource's header frame: the file's size and metadata instead of a payload.
static Dictionary resourceBody(const Dictionary& body, const Dictionary& request, int64_t size) {
    Dictionary out{{frame::kSize, size}, {frame::kMetadata, Dictionary{}}};
    // linkBody() sets these four for any request, so the look-ups cannot miss. The message's type,
    // payload and response keys are not carried over.
    for (const char* key : {frame::kIdentifier, frame::kService, frame::kPriority, frame::kOptions})
        out[key] = body.find(key)->second;
    if (auto m = request.find(hop::request::kMetadata); m != request.end() && m->second.isDictionary())
        out[frame::kMetadata] = m->second;
    return out;
}

// Whatever can refuse a send comes before anything is queued, so a refused one leaves no entry and
// no deadline and does not push out an older send. An active pairing is required but a connected
// phone is not: without one the send waits in outgoing_ until welcome() calls flush().
void HOPRouter::send(const tube::Caller& caller, const Dictionary& request, int64_t priority,
                     const Dictionary& options, tube::OnceReply<bool, tube::MaybeError> reply,
                     platform::FileDescriptor file) {
    Client& client = clientOf(caller);
    if (client.service.empty())
        return reply(false, hopError(hop::kHOPErrorInvalidSend, "send on a service not opened"));
    if (auto refused = refusal(request, priority, options))
        return reply(false, *refused);
    if (store_.active.empty())
        return reply(false, hopError(hop::kHOPErrorNoDevice, "no active paired device"));
    Dictionary body = linkBody(client.service, request, priority, options);
    int64_t size = 0;
    if (file.valid()) {
        struct stat st {};
        // The size is announced ahead of the bytes, and the bytes are later read by offset, which
        // a pipe or a socket does not allow. A file of exactly kHOPMaxResourceBytes still passes.
        if (::fstat(file.get(), &st) < 0 || !S_ISREG(st.st_mode) || st.st_size > hop::kHOPMaxResourceBytes)
            return reply(false, hopError(hop::kHOPErrorInvalidSend, "not a file that can be sent"));
        size = st.st_size;
        body = resourceBody(body, request, size);
    }
    const auto kind = file.valid() ? hop::HOPFrameKind::Resource : hop::HOPFrameKind::Send;
    // The identifier is copied out now, because the next line moves the body into the encoder.
    std::string named = body.find(frame::kIdentifier)->second.asString();
    // Encoding here rather than in flush() means that a request which cannot be encoded is refused
    // while its caller still waits for the reply.
    auto encoded = hop::encodeLinkFrame(kind, std::move(body));
    if (!encoded.ok())
        return reply(false, hopError(hop::kHOPErrorInvalidSend, encoded.error().localizedDescription()));

    Outgoing out{std::move(named), caller.connection.get(),
                 client.service, priority, nextOrder_++,
                 stringOption(options, hop::HOPSendMessageOptionQueueOneIdentifierKey), std::move(*encoded), false,
                 file, size};
    // Deadlines, cancels and the phone's acks find a send by identifier alone, so two clients
    // cannot use the same one at the same time. It is free again once finishSend() has removed the
    // send.
    if (outgoing_.count(out.identifier))
        return reply(false, hopError(hop::kHOPErrorInvalidSend, "identifier in use"));
    // Of the waiting sends of a service that share a queue-one identifier, only the newest is
    // kept. If A waits when B comes with the same one, A ends with kHOPErrorSuperseded and B takes
    // its place; had A been written in full already, both would stand.
    if (!out.queueOne.empty()) {
        // The identifiers are gathered first because finishSend() erases from outgoing_, which
        // would break the loop over it.
        std::vector<std::string> older;
        for (const auto& [id, o] : outgoing_)
            if (!o.sent && o.service == out.service && o.queueOne == out.queueOne)
                older.push_back(id);
        for (const auto& id : older)
            finishSend(id, false, hop::kHOPErrorSuperseded);
    }
    // The caller is told of the acceptance before the send is queued, so the word goes out ahead
    // of any DidSend about it.
    reply(true, std::nullopt);
    // The deadline runs from now until finishSend() removes it, so it covers both the wait for a
    // phone and the wait for the phone's ack.
    if (auto t = options.find(hop::HOPSendMessageOptionTimeoutKey); t != options.end()) {
        deadlines_->add(out.identifier, seconds(t->second.asDouble()));
    }
    // The key needs a copy of its own, since the entry that holds the identifier is moved in the
    // same call.
    const std::string identifier = out.identifier;
    outgoing_.emplace(identifier, std::move(out));
    flush();
}

// A send nobody waits on: its refusal is its result.
void HOPRouter::post(const tube::Caller& caller, const Dictionary& request, int64_t priority,
                     const Dictionary& options) {
    auto id = request.find(hop::request::kIdentifier);
    std::string identifier = id != request.end() && id->second.isString() ? id->second.asString() : "";
    // Held weakly, so that the reply does not keep a connection alive after its client has gone.
    std::weak_ptr<Connection> client = caller.connection;
    send(caller, request, priority, options,
         tube::OnceReply<bool, tube::MaybeError>("post", [client, identifier](bool accepted,
                                                                      tube::MaybeError error) {
             // Acceptance is not passed on, because finishSend() reports the real outcome later. A
             // refusal can only be reported when there is an identifier to report it under.
             auto c = client.lock();
             if (accepted || !c || identifier.empty())
                 return;
             tube::Proxy<ClientProto>(c).call<ClientProto::DidSend>(identifier, false, error);
         }));
}

// A client may cancel only its own send, and only before it is fully written; after that the
// phone's ack decides. A file partly streamed is not yet marked sent, so it can still be stopped.
// The client also gets a DidSend with kHOPErrorCancelled, issued before the answer to the cancel
// itself.
bool HOPRouter::cancel(const tube::Caller& caller, const std::string& identifier) {
    auto it = outgoing_.find(identifier);
    if (it == outgoing_.end() || it->second.client != caller.connection.get() || it->second.sent)
        return false;
    finishSend(identifier, false, hop::kHOPErrorCancelled);
    return true;
}

// A socket names no service, so a list with at least one entry is enough here, where openService()
// wants the very service named.
static bool holdsAnyService(const Value& entitlement) {
    return entitlement.isArray() && !entitlement.asArray().empty();
}

// Parks the reply under the stream's name until streamAttached() brings the connection or the time
// runs out. A name can stand for one pending stream only, since the phone's attach frame is
// matched by it.
void HOPRouter::openSocket(const tube::Caller& caller, const Dictionary& options, SocketReply reply) {
    if (!holdsAnyService(caller.entitlement(hop::kHOPServicesEntitlement)))
        return reply(std::nullopt, hopError(hop::kHOPErrorInvalidSend, "sockets not entitled"));
    const std::string name = stringOption(options, hop::HOPOpenSocketOptionStreamNameKey);
    if (name.empty() || streams_.count(name))
        return reply(std::nullopt, hopError(hop::kHOPErrorInvalidSend, "bad or busy stream name"));
    // A timeout that is missing, zero, negative or no number leaves the default in place.
    double timeout = hop::kHOPDefaultSocketTimeout;
    if (auto t = options.find(hop::HOPOpenSocketOptionClientTimeoutKey);
        t != options.end() && t->second.isNumber() && t->second.asDouble() > 0)
        timeout = t->second.asDouble();
    // The number tells this opening from a later one of the same name. If stream "a" is opened as
    // 7, attached, and opened again as 9, the timer of 7 finds 9 in the map and leaves it alone.
    const uint64_t order = nextOrder_++;
    streams_[name] =
        PendingStream{std::make_shared<SocketReply>(std::move(reply)), order, false, options};
    std::weak_ptr<HOPRouter> weak = shared_from_this();
    queue_->after(seconds(timeout), [weak, name, order] {
        if (auto self = weak.lock())
            self->streamTimedOut(name, order);
    });
    // With no active phone connected this does nothing; the stream stays unrequested, and
    // welcome() asks again once the phone is there.
    requestStreams();
}

// Asks the active phone, when connected, for each stream it was not asked for yet.
void HOPRouter::requestStreams() {
    auto phone = activePhone();
    if (!phone)
        return;
    for (auto& [name, pending] : streams_) {
        if (pending.requested)
            continue;
        auto bytes = hop::encodeLinkFrame(
            hop::HOPFrameKind::Stream,
            Dictionary{{frame::kName, name}, {frame::kOptions, pending.options}});
        // The mark is set only after the frame was written, so a stream whose request failed is
        // asked for again on the next call.
        if (bytes.ok() && link_->send(*phone, *bytes))
            pending.requested = true;
    }
}

void HOPRouter::streamTimedOut(const std::string& name, uint64_t order) {
    auto it = streams_.find(name);
    if (it == streams_.end() || it->second.order != order)
        return;
    // The reply is taken out before the erase, which destroys the entry that holds it.
    auto reply = it->second.reply;
    streams_.erase(it);
    (*reply)(std::nullopt, hopError(hop::kHOPErrorTimedOut, "no stream " + name + " in time"));
}

// A stream's connection names the active pairing and shows its pinned certificate; its bytes
// reach the watch client as plain bytes through a socket pair, the TLS kept between hopd and
// the phone.
void HOPRouter::streamAttached(uint64_t phone, hop::HOPLinkFrame f,
                               std::shared_ptr<hop::HOPTLSChannel> channel) {
    auto self = shared_from_this();
    // The checks read the router's maps, so they run on its queue. The channel and the frame
    // travel with the work, which keeps the connection open until it is either relayed or aborted.
    queue_->async([self, phone, f = std::move(f), channel] {
        // The key is taken out for good here. The link has already let go of an attached
        // connection and reports no close for it, so phoneClosed() will not come to clear the
        // entry.
        const PhoneKey key = self->keys_[phone];
        self->keys_.erase(phone);
        const std::string name = f.string(frame::kName);
        const std::string id = f.string(frame::kPairingID);
        auto it = self->streams_.find(name);
        auto pairing = self->store_.pairings.find(id);
        // The pairing must exist before its fingerprint is read, so the order of these tests
        // matters. The server name is compared only when the handshake gave one.
        if (pairing == self->store_.pairings.end() || pairing->second.fingerprint != key.fingerprint ||
            (!key.serverName.empty() && key.serverName != id)) {
            routerLog().error("phone %llu attached a stream with a certificate that is not its pairing's",
                              (unsigned long long)phone);
            channel->abort();
            return;
        }
        // The stream must be for the active pairing and must have been requested from a phone.
        // When this test fails the pending entry is left in place, so a stray connection does not
        // use up the client's reply.
        if (id != self->store_.active || it == self->streams_.end() || !it->second.requested) {
            routerLog().error("phone %llu connected a stream nobody asked for", (unsigned long long)phone);
            channel->abort();
            return;
        }
        auto reply = it->second.reply;
        self->streams_.erase(it);
        // The phone holds back the stream's bytes until it has this ack. It must be written before
        // the relay starts, because from then on the channel carries only what the client and the
        // phone exchange.
        auto ack = hop::encodeLinkFrame(hop::HOPFrameKind::Ack,
                                        Dictionary{{frame::kIdentifier, name}, {frame::kSuccess, true}});
        const auto stall = std::chrono::milliseconds(int64_t(hop::kHOPLinkStallSeconds * 1000));
        if (!ack.ok() || !channel->writeAll(*ack, std::chrono::steady_clock::now() + stall))
            return (*reply)(std::nullopt, hopError(hop::kHOPErrorNotDelivered, "the stream broke"));
        auto plain = hop::HOPTLSRelay::start(channel, stall);
        if (!plain.ok()) {
            channel->abort();
            return (*reply)(std::nullopt, hopError(hop::kHOPErrorNotDelivered, "the stream broke"));
        }
        (*reply)(std::move(*plain), std::nullopt);
    });
}

// The client returns the identifier that incomingContext() gave it as kOutgoingResponseIdentifier.
// An unknown one is ignored, so a second ack for the same item does nothing.
void HOPRouter::ack(const tube::Caller& caller, const Dictionary& context) {
    auto id = context.find(hop::context::kOutgoingResponseIdentifier);
    if (id == context.end() || !id->second.isString())
        return;
    auto it = awaitingAck_.find(id->second.asString());
    // Only a client of the service the item was sent to may acknowledge it.
    if (it == awaitingAck_.end() || it->second.service != clientOf(caller).service)
        return;
    // The phone is told before the erase, since the identifier passed here is the entry's own key.
    // The erase then also lets go of a kept file.
    ackPhone(it->second.phone, it->first, true);
    awaitingAck_.erase(it);
}

// It belongs before the first resource is taken, because files of the present run are spooled in
// the same directory.
void HOPRouter::sweepSpool() {
    auto dir = HOPDirectory::open(hop::kHOPSpoolDirectory);
    if (!dir.ok())
        return;
    if (size_t removed = HOPDirectory::removeFiles(*dir))
        routerLog().notice("removed %zu spool files left from an earlier run", removed);
}

// A copy of a kept resource in a new spool file, since its receiver moved the first away.
static std::optional<std::pair<platform::FileDescriptor, std::string>> respool(const platform::FileDescriptor& kept) {
    // A new random name keeps the copy apart from files still in the spool and from the path given
    // out earlier.
    const std::string name = platform::Uuid::random().string();
    auto dir = HOPDirectory::open(hop::kHOPSpoolDirectory);
    auto file = dir.ok() ? HOPDirectory::createFile(*dir, name)
                         : platform::Result<platform::FileDescriptor>(dir.error());
    if (!file.ok())
        return std::nullopt;
    const std::string path = platform::DevicePath(hop::kHOPSpoolDirectory) + "/" + name;
    uint8_t buffer[65536];
    off_t offset = 0;
    // pread() leaves the kept descriptor's position alone, and the loop ends at a read of zero
    // bytes, the end of the file. A failed read or write removes the half-made copy, so a receiver
    // gets the whole file or none.
    for (ssize_t n; (n = ::pread(kept.get(), buffer, sizeof buffer, offset)) != 0; offset += n)
        if (n < 0 || !platform::writeAll(file->get(), std::span<const uint8_t>(buffer, size_t(n)))) {
            ::unlink(path.c_str());
            return std::nullopt;
        }
    ::lseek(file->get(), 0, SEEK_SET);
    return std::pair{std::move(*file), path};
}

// Gives the connection each unacknowledged item of the service that nobody alive holds. An item
// whose earlier receiver is still connected is passed over, so it does not reach two clients by
// this route.
void HOPRouter::redeliver(const std::shared_ptr<Connection>& connection, const std::string& service) {
    for (auto& [identifier, in] : awaitingAck_) {
        if (in.service != service ||
            std::any_of(in.receivers.begin(), in.receivers.end(), [](const auto& r) { return !r.expired(); }))
            continue;
        if (!in.file.valid() && in.payload.empty())
            continue; // a resource not kept
        routerLog().notice("delivering %{public}s again: it was never acknowledged", identifier);
        // The new connection is now the only receiver, so if it ends without an ack,
        // connectionEnded() finds the item untaken again.
        in.receivers = {connection};
        // What the receivers that are gone were given is nobody's now.
        if (!in.path.empty())
            ::unlink(in.path.c_str());
        in.path.clear();
        if (!in.file.valid()) {
            tube::Proxy<ClientProto>(connection).call<ClientProto::Incoming>(in.payload, in.context);
            continue;
        }
        if (auto copy = respool(in.file)) {
            in.path = copy->second;
            tube::Proxy<ClientProto>(connection)
                .call<ClientProto::IncomingResource>(copy->first, copy->second, in.metadata, in.context);
        } else
            routerLog().error("cannot spool resource %{public}s again", identifier);
    }
}

// A send can time out while it waits for a phone or after it was written. In the second case a
// late ack finds no entry, and phoneAcked() ignores it.
void HOPRouter::timeOut(const std::string& identifier) {
    routerLog().error("send %{public}s timed out", identifier);
    finishSend(identifier, false, hop::kHOPErrorTimedOut);
}

// Each accepted send leaves outgoing_ through here, and a second call for the same one does
// nothing, so its client hears one result whichever of ack, timeout and cancel comes first. The
// identifier passed in must not be the entry's own key, because it is used after the entry is
// erased.
void HOPRouter::finishSend(const std::string& identifier, bool ok, int64_t code) {
    auto it = outgoing_.find(identifier);
    if (it == outgoing_.end())
        return;
    // This is null once connectionEnded() has seen the client go. No client is stored under null,
    // so the search below ends the matter without a message.
    const Connection* client = it->second.client;
    deadlines_->remove(identifier);
    outgoing_.erase(it);
    auto c = clients_.find(client);
    if (c == clients_.end())
        return;
    auto connection = c->second.connection.lock();
    if (!connection)
        return;
    tube::MaybeError error;
    if (!ok)
        error = Error::withDescription(hop::HOPErrorDomain, code, "send failed");
    tube::Proxy<ClientProto>(connection).call<ClientProto::DidSend>(identifier, ok, error);
}

// phones_ leads from a connection to its pairing, so the active one is searched for by value. Only
// phones that have said hello are in it: one still in its handshake, or waiting for its code to be
// confirmed, is not found.
std::optional<uint64_t> HOPRouter::activePhone() const {
    if (store_.active.empty())
        return std::nullopt;
    for (const auto& [phone, id] : phones_)
        if (id == store_.active)
            return phone;
    return std::nullopt;
}

// Messages go at once, in priority order. Files go a chunk per pass of their own, queued
// behind whatever reached the router meanwhile, so a message sent while a large file streams
// waits for one chunk, not for the file; files of the same priority take turns.
void HOPRouter::flush() {
    // Nothing is written while a switch is under way, so what is queued in the meantime goes to
    // the phone that becomes active. finishSwitch() calls this again.
    auto phone = activePhone();
    if (!phone || switching_)
        return;
    std::vector<Outgoing*> ready;
    for (auto& [id, out] : outgoing_)
        if (!out.sent)
            ready.push_back(&out);
    // Higher priority goes first and equal priorities keep the order they were queued in. Sends
    // with priority and order (200, 5), (100, 3) and (200, 4) leave as 4, 5, 3.
    std::sort(ready.begin(), ready.end(), [](const Outgoing* a, const Outgoing* b) {
        return a->priority != b->priority ? a->priority > b->priority : a->order < b->order;
    });
    bool filesLeft = false;
    for (Outgoing* out : ready) {
        if (out->file.valid()) {
            filesLeft = true;
            continue;
        }
        // When a write fails the link closes the connection, so going on would be useless. This
        // send and those after it stay unsent, and go out after the next hello.
        if (!link_->send(*phone, out->frame))
            return;
        out->sent = true;
    }
    // phoneFrame() reads this on the link's threads, which is why it is atomic. It only chooses
    // between two ways onto the same queue, so a value slightly out of date does no harm and
    // relaxed order is enough.
    filesStreaming_.store(filesLeft, std::memory_order_relaxed);
    // One pass at most is queued. Without the flag each message sent during a file would add
    // another pass, and chunks would pile up ahead of later messages.
    if (filesLeft && !flushQueued_) {
        flushQueued_ = true;
        std::weak_ptr<HOPRouter> weak = shared_from_this();
        queue_->async([weak] {
            if (auto self = weak.lock())
                self->sendNextChunk();
        });
    }
}

void HOPRouter::sendNextChunk() {
    // Cleared first, so that the flush() at the end can queue the next pass.
    flushQueued_ = false;
    auto phone = activePhone();
    if (!phone || switching_)
        return;
    Outgoing* next = nullptr;
    // Picks the unsent file of highest priority and, among equals, the one with the lowest turn.
    for (auto& [id, out] : outgoing_)
        if (!out.sent && out.file.valid() &&
            (!next || out.priority > next->priority || (out.priority == next->priority && out.turn < next->turn)))
            next = &out;
    if (!next)
        return;
    // A fresh number moves the file behind its equals. If A has turn 8 and B turn 9, A sends a
    // chunk and gets, say, 12, so B is next.
    next->turn = nextOrder_++;
    if (!writeResourcePart(*phone, *next))
        return;
    // An empty file is done as soon as its header is written: the offset is then 0, the size is 0,
    // and no chunk follows. The descriptor is released here, as only the ack is still to come.
    if (next->offset >= next->size) {
        next->sent = true;
        next->file = {};
    }
    // Messages that came during this chunk go out now, ahead of the next one. The call also queues
    // the next pass, or clears filesStreaming_ when no file is left.
    flush();
}

// The header first, then the file by offset, so the descriptor's position does not matter.
bool HOPRouter::writeResourcePart(uint64_t phone, Outgoing& out) {
    // A negative offset means that the header has not been written on this connection;
    // phoneClosed() sets it back to -1. The header takes a pass of its own.
    if (out.offset < 0) {
        if (!link_->send(phone, out.frame))
            return false;
        out.offset = 0;
        return true;
    }
    // The last chunk is cut to what is left: a file of two and a half chunks goes in four passes,
    // the header, two full chunks and a half.
    const size_t size = size_t(std::min<int64_t>(int64_t(hop::kHOPOutgoingChunkBytes), out.size - out.offset));
    auto room = chunkFrame_.prepare(out.identifier, size);
    ssize_t n = ::pread(out.file.get(), room.data(), room.size(), out.offset);
    if (n <= 0) {
        routerLog().error("the file of send %{public}s cannot be read", out.identifier);
        return false;
    }
    // The offset moves by what was read, not by what was asked for, and the frame is finished with
    // that same length. A short read only makes a smaller chunk.
    out.offset += n;
    auto frame = chunkFrame_.finish(size_t(n));
    return !frame.empty() && link_->send(phone, frame);
}

// The phone's side.

// Run on the reader's own thread while the router is idle (a sync does so), which spares a
// thread hand-off per frame. While files stream the router is seldom idle: the frame is then
// queued, so the reader does not wait for a chunk's write and then to be woken.
void HOPRouter::phoneFrame(uint64_t phone, hop::HOPLinkFrame f) {
    auto self = shared_from_this();
    auto work = [self, phone, f = std::move(f)] {
        auto known = self->phones_.find(phone);
        // An empty pairing counts as no hello, just as a missing entry does. Handlers below look
        // the phone up in phones_ without a test, and rely on this one.
        const bool greeted = known != self->phones_.end() && !known->second.empty();
        // Hello comes before the test because it is the frame that makes a phone greeted; hello()
        // itself turns away a second one.
        if (f.kind == hop::HOPFrameKind::Hello)
            return self->hello(phone, f);
        if (!greeted) {
            routerLog().error("phone %llu sent a %{public}s frame before its hello", (unsigned long long)phone,
                              hop::kindName(f.kind));
            return self->link_->close(phone);
        }
        switch (f.kind) {
        case hop::HOPFrameKind::Switch:
            return self->switchTo(phone, f.string(frame::kPairingID));
        case hop::HOPFrameKind::Unpair:
            return self->unpair(phone, f.string(frame::kPairingID));
        case hop::HOPFrameKind::Send:
            return self->phoneSent(phone, f);
        case hop::HOPFrameKind::Ack:
            return self->phoneAcked(phone, f);
        case hop::HOPFrameKind::Resource:
            return self->resourceBegins(phone, f);
        case hop::HOPFrameKind::Chunk:
            return self->resourceChunk(phone, f);
        // Stream, Paired and Refused are frames that hopd sends, and an Attach is taken by the
        // link's reader before it gets here. On a phone's own link they break the protocol, so the
        // connection is closed.
        case hop::HOPFrameKind::Stream:
        case hop::HOPFrameKind::Attach:
        case hop::HOPFrameKind::Paired:
        case hop::HOPFrameKind::Refused:
            return self->breakPhone(phone, std::string("a ") + hop::kindName(f.kind) +
                                               " frame on its link");
        case hop::HOPFrameKind::Hello:
            return;
        }
    };
    if (filesStreaming_.load(std::memory_order_relaxed))
        queue_->async(std::move(work));
    else
        queue_->sync(std::move(work));
}

void HOPRouter::phoneClosed(uint64_t phone) {
    auto self = shared_from_this();
    // Queued behind the frames this connection has already put on the queue, so they are handled
    // while its entries still exist.
    queue_->async([self, phone] {
        self->keys_.erase(phone);
        // Only the candidate is dropped. The ceremony keeps its number and its timer, and with the
        // phone set to 0 hello() lets another one come forward.
        if (self->ceremony_.phone == phone) {
            routerLog().error("the phone that came to pair left");
            self->ceremony_.phone = 0;
        }
        auto it = self->phones_.find(phone);
        if (it == self->phones_.end())
            return;
        for (auto& [id, out] : self->outgoing_)
            if (!out.sent)
                out.offset = -1; // a file cut short starts again on the next connection
        // Asked before the erase, while the pairing's name is at hand. The end of a phone that was
        // unpaired meanwhile changes nothing in the device list, so clients are not told.
        const bool wasPaired = self->store_.pairings.count(it->second) > 0;
        self->phones_.erase(it);
        // What this connection sent can no longer be acknowledged on it, so the entries go,
        // together with the files they keep. A client's late ack then finds nothing.
        for (auto a = self->awaitingAck_.begin(); a != self->awaitingAck_.end();)
            a = a->second.phone == phone ? self->awaitingAck_.erase(a) : std::next(a);
        for (auto sp = self->spools_.begin(); sp != self->spools_.end();) {
            if (sp->second.phone != phone) {
                ++sp;
                continue;
            }
            routerLog().error("phone %llu left resource %{public}s unfinished",
                              (unsigned long long)phone, sp->first);
            // No client has been given this path yet, since delivery waits for the last chunk, so
            // the partial file is removed here. The path is empty for a resource that was only
            // being counted.
            if (!sp->second.path.empty())
                ::unlink(sp->second.path.c_str());
            sp = self->spools_.erase(sp);
        }
        if (wasPaired)
            self->devicesChanged(true);
    });
}

// False both for an unknown pairing and for a stored one whose fingerprint is missing or garbled.
// hello() treats the two alike: such a phone has to go through a ceremony.
bool HOPRouter::pinned(const std::string& pairingID) const {
    auto it = store_.pairings.find(pairingID);
    return it != store_.pairings.end() && HOPIdentity::isFingerprint(it->second.fingerprint);
}

// Before any frame: a connection naming a pinned pairing must show that pairing's
// certificate; one naming none must show a certificate some pairing pinned, unless a ceremony
// is open for it to pair in.
HOPLinkServer::Admission HOPRouter::admit(uint64_t phone, const std::string& serverName,
                                          const std::string& fingerprint) {
    HOPLinkServer::Admission admission;
    // The link's thread waits here for the router's answer, so this must not be called on the
    // router's own queue. The wait is also what lets the block use the local variables by
    // reference.
    queue_->sync([&] {
        // Kept for later: hello(), unpair() and streamAttached() compare what a frame claims with
        // what the handshake showed.
        keys_[phone] = PhoneKey{serverName, fingerprint};
        // An empty name, or one of a pairing without a valid fingerprint, is not pinned and falls
        // through to the broader test below.
        if (pinned(serverName)) {
            admission.serve = store_.pairings[serverName].fingerprint == fingerprint;
            if (!admission.serve) {
                admission.code = hop::kHOPErrorWrongCertificate;
                admission.why = "the certificate is not the one pairing " + serverName + " pinned";
            }
            return;
        }
        bool known = false;
        // A match with any pairing only lets the phone speak. hello() still compares the
        // certificate with that of the one pairing the phone then names.
        for (const auto& [id, pairing] : store_.pairings)
            known = known || pairing.fingerprint == fingerprint;
        admission.serve = known || ceremony_.order != 0;
        if (!admission.serve) {
            admission.code = hop::kHOPErrorNotPaired;
            admission.why = "this phone is not paired with the watch, and pairing is not open on the watch";
        }
    });
    // The link does not report a refused connection as closed, so phoneClosed() will not clear its
    // key; it is dropped here instead.
    if (!admission.serve)
        queue_->async([self = shared_from_this(), phone] { self->keys_.erase(phone); });
    return admission;
}

// The refusal, and the connection's end soon after even if the phone does not hang up.
void HOPRouter::refuseLink(uint64_t phone, int64_t code, const std::string& why) {
    routerLog().error("phone %llu refused: %{public}s", (unsigned long long)phone, why);
    link_->refuse(phone, code, why);
    // Held weakly, so that the timer does not keep the router alive. Closing a connection that is
    // already gone does nothing, since the link no longer finds its number.
    std::weak_ptr<HOPRouter> weak = shared_from_this();
    queue_->after(std::chrono::seconds(2), [weak, phone] {
        if (auto self = weak.lock())
            self->link_->close(phone);
    });
}

// Sorts a connection into one of three: the phone of a pinned pairing, which is welcomed; a
// newcomer, which becomes the candidate of an open ceremony; or one that is refused or closed.
void HOPRouter::hello(uint64_t phone, const hop::HOPLinkFrame& f) {
    if (auto known = phones_.find(phone); known != phones_.end() && !known->second.empty()) {
        routerLog().error("phone %llu said hello twice", (unsigned long long)phone);
        return link_->close(phone);
    }
    const std::string id = f.string(frame::kPairingID);
    const PhoneKey key = keys_[phone];
    // A connection made under one pairing's name may not greet as another. An empty server name
    // claims nothing, so the hello alone decides.
    if (!key.serverName.empty() && key.serverName != id)
        return refuseLink(phone, hop::kHOPErrorWrongCertificate,
                          "a hello as " + id + " on a connection made for " + key.serverName);
    Dictionary properties;
    if (auto p = f.find(frame::kProperties); p && p->isDictionary())
        properties = p->asDictionary();
    if (!pinned(id)) {
        if (store_.pairings.count(id))
            routerLog().error("pairing %{public}s has no valid certificate fingerprint; its phone must pair again",
                              id);
        // The record starts with a random Bluetooth identifier, which gives way to the phone's own
        // only if that parses as a UUID. So the field holds a UUID either way.
        HOPPairing pairing{id, f.string(frame::kName), platform::Uuid::random().string(), properties,
                           key.fingerprint};
        if (auto bt = properties.find("BluetoothID");
            bt != properties.end() && bt->second.isString() && platform::Uuid::parse(bt->second.asString()))
            pairing.bluetoothID = bt->second.asString();
        if (ceremony_.order == 0)
            return refuseLink(phone, hop::kHOPErrorNotPaired,
                              "phone " + id + " is not paired with the watch, and pairing is not open on the watch");
        // One candidate at a time: the code shown on the watch belongs to a single phone, and a
        // second one must not replace it before it is confirmed.
        if (ceremony_.phone != 0)
            return refuseLink(phone, hop::kHOPErrorPairingRefused, "another phone is pairing with the watch");
        return candidateCame(phone, pairing);
    }
    // A reference into store_, so the name and properties set below are what save() writes.
    HOPPairing& existing = store_.pairings[id];
    if (existing.fingerprint != key.fingerprint)
        return refuseLink(phone, hop::kHOPErrorWrongCertificate,
                          "the certificate is not the one pairing " + id + " pinned");
    // One connection per phone: a reconnect replaces the old one. Connections are numbered as
    // they are accepted, so a hello read late from an older connection (a phone that said hello
    // and left at once) must not take the place of the newer one.
    for (auto& [other, otherID] : phones_)
        if (otherID == id && other > phone) {
            routerLog().error("phone %llu said hello after a newer connection of the same phone",
                              (unsigned long long)phone);
            return link_->close(phone);
        }
    // A hello that names no one keeps the pairing's name.
    if (f.find(frame::kName))
        existing.name = f.string(frame::kName);
    // A hello without properties, or with an empty dictionary, leaves the stored ones as they are.
    if (!properties.empty())
        existing.properties = properties;
    save();
    welcome(phone, existing, false);
}

// The phone's hello is taken: it is told, and the clients hear of it.
void HOPRouter::welcome(uint64_t phone, const HOPPairing& pairing, bool isNew) {
    const std::string id = pairing.pairingID;
    // Older connections of this phone are only told to end here. Their entries in phones_ go when
    // phoneClosed() runs for each.
    for (auto& [other, otherID] : phones_)
        if (otherID == id && other != phone)
            link_->close(other);
    // Set before the clients are told, because deviceValue() reads phones_ to say whether a phone
    // is connected.
    phones_[phone] = id;
    // Sent ahead of flush(), so the phone learns that its hello was taken before it gets messages
    // that waited for it.
    if (auto paired = hop::encodeLinkFrame(hop::HOPFrameKind::Paired, Dictionary{{frame::kPairingID, id}});
        paired.ok())
        link_->send(phone, *paired);
    if (isNew) {
        if (auto dir = HOPPairingStore::storeDirectory(id); !dir.ok())
            routerLog().error("no store directory for %{public}s: %{public}@", id, dir.error());
        // A phone that pairs while another is active gets this notification only; the one about
        // becoming active is for a phone that holds the active place.
        postRegistry("PQPairedDeviceRegistryDeviceDidPairNotification", pairing);
        if (store_.active == id)
            postRegistry("PQPairedDeviceRegistryDeviceDidBecomeActive", pairing);
        devicesChanged(false);
    }
    devicesChanged(true);
    // This phone may be the one that queued sends and streams were waiting for. If it is not the
    // active one, these two calls give it nothing.
    flush();
    requestStreams();
}

// Opens the time in which an unknown phone may pair. The caller's reply is parked: it is answered
// with the code when a phone comes, after the pairing if accept was given, or with an error if the
// ceremony ends first.
void HOPRouter::openPairing(const tube::Caller& caller, double openFor, bool accept, PairingReply reply) {
    if (!caller.entitlement(hop::kHOPPairingEntitlement).asBool()) {
        routerLog().error("pid %d may not open pairing", caller.pid);
        return reply(std::nullopt, std::nullopt, hopError(hop::kHOPErrorInvalidSend, "pairing not entitled"));
    }
    // An order other than 0 marks an open ceremony; admit(), hello() and the rest test the same
    // field.
    if (ceremony_.order != 0)
        return reply(std::nullopt, std::nullopt,
                     hopError(hop::kHOPErrorPairingRefused, "a pairing ceremony is already open"));
    // Written as a negation so that a NaN, too, gets the default time.
    if (!(openFor > 0))
        openFor = hop::kHOPPairingDefaultSeconds;
    ceremony_ = Ceremony{nextOrder_++, caller.connection, accept, std::make_shared<PairingReply>(std::move(reply)),
                         0, {}, {}};
    routerLog().notice("pairing open for %.0f s", openFor);
    std::weak_ptr<HOPRouter> weak = shared_from_this();
    const uint64_t order = ceremony_.order;
    queue_->after(seconds(openFor), [weak, order] {
        if (auto self = weak.lock())
            self->ceremonyExpired(order);
    });
}

// Both ends now show the code; the watch's side confirms it, or has confirmed in advance.
void HOPRouter::candidateCame(uint64_t phone, const HOPPairing& pairing) {
    ceremony_.phone = phone;
    ceremony_.pairing = pairing;
    // The code is made from the watch's and the phone's fingerprints, so it stands for these two
    // certificates and no others.
    ceremony_.code = HOPIdentity::pairingCode(watchFingerprint_, pairing.fingerprint);
    routerLog().notice("phone %{public}s came to pair; code %{public}s", pairing.pairingID, ceremony_.code);
    // Confirmed in advance: the reply stays in the ceremony, and pairCandidate() answers it once
    // the pairing is stored.
    if (ceremony_.accept)
        return pairCandidate();
    // Taking the reply out means that it is answered once. If the ceremony later ends or succeeds,
    // those steps find none and answer only the phone and the client that confirms.
    auto reply = std::exchange(ceremony_.reply, nullptr);
    if (reply)
        (*reply)(ceremony_.code, pairing.pairingID, std::nullopt);
}

void HOPRouter::acceptPairing(const tube::Caller& caller, const std::string& code,
                              tube::OnceReply<bool, tube::MaybeError> reply) {
    if (!caller.entitlement(hop::kHOPPairingEntitlement).asBool())
        return reply(false, hopError(hop::kHOPErrorInvalidSend, "pairing not entitled"));
    if (ceremony_.order == 0 || ceremony_.phone == 0)
        return reply(false, hopError(hop::kHOPErrorPairingRefused, "no phone is waiting to pair"));
    // One wrong code ends the ceremony and refuses the phone, so a ceremony allows a single try.
    // To go on, pairing has to be opened again.
    if (code != ceremony_.code) {
        endCeremony("the pairing code was wrong");
        return reply(false, hopError(hop::kHOPErrorPairingRefused, "the pairing code was wrong"));
    }
    // The pairing is stored and announced before the caller is told that its code was accepted.
    pairCandidate();
    reply(true, std::nullopt);
}

void HOPRouter::pairCandidate() {
    // The ceremony is emptied before anything else, so its timer finds another number, and the end
    // of this phone's connection no longer counts as a candidate leaving.
    Ceremony done = std::exchange(ceremony_, Ceremony{});
    HOPPairing pairing = done.pairing;
    auto existing = store_.pairings.find(pairing.pairingID);
    if (existing != store_.pairings.end()) // a record whose fingerprint was lost
        pairing.bluetoothID = existing->second.bluetoothID;
    store_.pairings[pairing.pairingID] = pairing;
    // The first phone becomes active by itself. A later one is only added, and becomes active
    // through a switch, unless the active place has been emptied by an unpairing.
    if (store_.active.empty())
        store_.active = pairing.pairingID;
    save();
    routerLog().notice("paired phone %{public}s", pairing.pairingID);
    welcome(done.phone, pairing, true);
    // Only a ceremony confirmed in advance still has its reply here; otherwise the opener has
    // already been given the code.
    if (done.reply)
        (*done.reply)(done.code, pairing.pairingID, std::nullopt);
}

// Closes the ceremony without a pairing. A candidate is refused with the reason, and the opener
// hears it too if its reply has not been used; the state is taken out first, so nothing called
// from here sees the ceremony as open.
void HOPRouter::endCeremony(const std::string& why) {
    Ceremony done = std::exchange(ceremony_, Ceremony{});
    if (done.phone != 0)
        refuseLink(done.phone, hop::kHOPErrorPairingRefused, why);
    else
        routerLog().notice("pairing closed: %{public}s", why);
    if (done.reply)
        (*done.reply)(std::nullopt, std::nullopt, hopError(hop::kHOPErrorPairingRefused, why));
}

void HOPRouter::ceremonyExpired(uint64_t order) {
    // A timer ends only the ceremony it was started for. If ceremony 12 has led to a pairing and
    // 20 is now open, the timer of 12 does nothing.
    if (ceremony_.order != order)
        return;
    endCeremony(ceremony_.phone != 0 ? "the pairing code was not confirmed in time"
                                     : "no phone came to pair in time");
}

// Works in two steps: the clients are told of the switch, and finishSwitch() makes it once they
// have all answered or kHOPSwitchAckSeconds have passed. Until then the old phone stays active in
// store_.
void HOPRouter::switchTo(uint64_t phone, const std::string& pairingID) {
    if (!pinned(phones_[phone])) {
        routerLog().error("a switch from phone %llu, which is not paired", (unsigned long long)phone);
        return;
    }
    if (!store_.pairings.count(pairingID)) {
        routerLog().error("switch to an unknown pairing %{public}s", pairingID);
        return;
    }
    // A switch to the phone already active has no effect, and a second request during a switch is
    // dropped, not queued.
    if (pairingID == store_.active || switching_)
        return;
    // From here on flush() and sendNextChunk() write nothing, so the old phone gets no more of the
    // queued sends.
    switching_ = true;
    // Shared by the clients' answers and the timer. It is touched only on the router's queue, so
    // plain fields are enough.
    struct Waiting {
        size_t remaining = 0;
        bool done = false;
    };
    auto waiting = std::make_shared<Waiting>();
    auto self = shared_from_this();
    auto done = [self, waiting, pairingID] {
        if (waiting->done)
            return;
        waiting->done = true;
        self->finishSwitch(pairingID);
    };
    // Described before the change, so the device that clients are told of does not yet show itself
    // as active.
    Dictionary device = deviceValue(store_.pairings[pairingID]);
    std::vector<std::shared_ptr<Connection>> targets;
    for (auto& [key, client] : clients_)
        if (auto c = client.connection.lock(); c && !client.service.empty())
            targets.push_back(c);
    waiting->remaining = targets.size();
    if (targets.empty())
        return done();
    auto q = queue_;
    auto one = [q, waiting, done] {
        q->async([waiting, done] {
            // With three clients the count goes 3, 2, 1, 0 and the last answer makes the switch.
            // An error counts as an answer, so a client that fails does not hold up the others.
            if (waiting->remaining > 0 && --waiting->remaining == 0)
                done();
        });
    };
    for (const auto& c : targets)
        tube::Proxy<ClientProto>(c).call<ClientProto::DidSwitch>(
            device, [one] { one(); }, [one](const Error&) { one(); });
    // Covers a client that never answers. Whichever comes second, the timer or the last answer,
    // finds the done mark set and changes nothing.
    queue_->after(seconds(hop::kHOPSwitchAckSeconds), [q, done] { done(); });
}

void HOPRouter::finishSwitch(const std::string& pairingID) {
    // Cleared before the early return as well: if it stayed set, later sends would be held back
    // and later switches ignored.
    switching_ = false;
    auto target = store_.pairings.find(pairingID);
    // The target may have been unpaired while the clients were answering; the active phone then
    // stays as it was.
    if (target == store_.pairings.end())
        return;
    std::string old = store_.active;
    store_.active = pairingID;
    save();
    // The former phone may have been unpaired, or there may have been none, so it is looked up
    // again. Both notifications go out after the change and therefore carry the new state in their
    // lists.
    if (auto o = store_.pairings.find(old); o != store_.pairings.end())
        postRegistry("PQPairedDeviceRegistryDeviceDidBecomeInactive", o->second);
    postRegistry("PQPairedDeviceRegistryDeviceDidBecomeActive", target->second);
    devicesChanged(false);
    flush();
}

// A phone unpairs its own pairing, or one it holds the key of; nobody else's.
void HOPRouter::unpair(uint64_t phone, const std::string& pairingID) {
    auto it = store_.pairings.find(pairingID);
    if (it == store_.pairings.end()) {
        routerLog().error("unpair of an unknown pairing %{public}s", pairingID);
        return;
    }
    if (!pinned(phones_[phone]) || (pairingID != phones_[phone] && it->second.fingerprint != keys_[phone].fingerprint)) {
        routerLog().error("phone %llu may not unpair %{public}s", (unsigned long long)phone, pairingID);
        return;
    }
    // Copied before the erase, because the notification below still describes the pairing.
    HOPPairing pairing = it->second;
    store_.pairings.erase(it);
    // No other pairing moves up. Until a switch or a new pairing fills the place, sends are
    // refused with kHOPErrorNoDevice.
    if (store_.active == pairingID)
        store_.active.clear();
    save();
    postRegistry("PQPairedDeviceRegistryDeviceDidUnpairNotification", pairing);
    devicesChanged(false);
}

// The reverse of the key mapping in linkBody(): only keys present in the frame appear in what the
// client gets.
static Dictionary incomingPayload(const hop::HOPLinkFrame& f) {
    Dictionary payload;
    for (auto [from, to] : {std::pair{frame::kType, hop::request::kType},
                            std::pair{frame::kPayload, hop::request::kPayload},
                            std::pair{frame::kProtobufType, hop::request::kProtobufType},
                            std::pair{frame::kProtobufIsResponse, hop::request::kProtobufIsResponse}})
        if (auto v = f.find(from))
            payload[to] = *v;
    return payload;
}

// Describes an incoming item to the client. The frame's identifier becomes
// kOutgoingResponseIdentifier, which a manual client hands back in ack(), and the pairing tells it
// which phone the item came from.
static Dictionary incomingContext(const hop::HOPLinkFrame& f, const std::string& pairingID) {
    Dictionary options;
    if (auto o = f.find(frame::kOptions); o && o->isDictionary())
        options = o->asDictionary();
    Dictionary context{{hop::context::kFromID, std::string(hop::kHOPFromIDPrefix) + pairingID},
                       {hop::context::kOutgoingResponseIdentifier, f.string(frame::kIdentifier)},
                       {hop::context::kExpectsPeerResponse, f.flag(frame::kExpectsPeerResponse)},
                       {hop::context::kOriginalDestinationDevice, hop::HOPDefaultPairedDevice},
                       {hop::context::kUniqueIDOverride, pairingID},
                       {hop::context::kOptions, options}};
    if (auto in = f.find(frame::kIncomingResponseIdentifier))
        context[hop::context::kIncomingResponseIdentifier] = *in;
    std::string sub = stringOption(options, hop::HOPSendMessageOptionSubServiceKey);
    if (!sub.empty())
        context[hop::context::kServiceIdentifier] = sub;
    return context;
}

// A client killed a moment ago keeps its connection here until its end is read; what is
// delivered to it meanwhile is never read, so it must not count as taken. Its pidfd says so
// with one poll; without one, /proc is asked.
static bool processGone(pid_t pid, const platform::FileDescriptor& process) {
    // A pidfd becomes readable when its process ends, and the zero timeout makes the poll return
    // at once.
    if (process.valid()) {
        pollfd p{process.get(), POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }
    // Without a usable process number there is nothing to ask, so the client counts as alive.
    if (pid <= 0)
        return false;
    // Signal 0 only tests for existence. An error other than ESRCH, such as EPERM, means that the
    // process is there. A killed process not yet reaped also passes, which is why its state is
    // read next.
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return true;
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f)
        return true;
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    // The process name stands in parentheses and may itself contain spaces or a ")", so the state
    // is read after the last one: "42 (a) b) Z 1" gives Z, a zombie.
    const char* close = read ? std::strrchr(line, ')') : nullptr;
    return close && close[1] == ' ' && (close[2] == 'Z' || close[2] == 'X');
}

// Delivers a phone's message to each live client of its service. It comes from phoneFrame(), which
// has checked that the phone said hello.
void HOPRouter::phoneSent(uint64_t phone, const hop::HOPLinkFrame& f) {
    const std::string& pairingID = phones_[phone];
    const std::string identifier = f.string(frame::kIdentifier);
    if (pairingID != store_.active || !store_.pairings.count(pairingID)) {
        routerLog().error("dropped a message from phone %{public}s, not the active paired phone",
                          pairingID);
        return refusePhone(phone, identifier, hop::kHOPErrorInactiveDevice);
    }
    const std::string service = f.string(frame::kService);
    bool manual = false;
    auto targets = listeners(service, &manual);
    // A client without a living process would take the message and never read it. Were it left in,
    // the phone could be told that the message arrived when nobody has it.
    std::erase_if(targets, [this](const auto& c) {
        auto it = clients_.find(c.get());
        return processGone(c->processIdentifier(),
                           it == clients_.end() ? platform::FileDescriptor() : it->second.process);
    });
    if (targets.empty()) {
        routerLog().error("nobody listens on %{public}s; message %{public}s not delivered", service, identifier);
        // The phone gets a failure now, while the launch event asks for the daemon that would take
        // the message at a later try.
        raiseLaunchEvent(service);
        return refusePhone(phone, identifier, hop::kHOPErrorNotDelivered);
    }
    Dictionary payload = incomingPayload(f);
    Dictionary context = incomingContext(f, pairingID);
    for (const auto& c : targets)
        tube::Proxy<ClientProto>(c).call<ClientProto::Incoming>(payload, context);
    // One manual client is enough to hold back the phone's ack, even if others of the service are
    // automatic; the first ack from a client of the service then settles it. The payload and
    // context are moved only now, after the last delivery.
    if (manual)
        awaitingAck_[identifier] = Incoming{phone,  service, std::move(payload), {}, {}, std::move(context),
                                            {targets.begin(), targets.end()}, {}};
    else
        ackPhone(phone, identifier, true);
}

// The manual flag is only ever raised here, not cleared, so the caller must pass it in as false.
std::vector<std::shared_ptr<HOPRouter::Connection>> HOPRouter::listeners(const std::string& service,
                                                                     bool* manual) {
    std::vector<std::shared_ptr<Connection>> targets;
    for (auto& [key, client] : clients_)
        if (auto c = client.connection.lock(); c && client.service == service) {
            targets.push_back(c);
            *manual = *manual || client.manualAck;
        }
    return targets;
}

// The phone tries again once the daemon that serves it has opened the service.
void HOPRouter::raiseLaunchEvent(const std::string& service) {
    if (service.empty())
        return;
    if (uint32_t status = notify_post(hop::HOPLaunchNotification(service).c_str()); status != 0)
        routerLog().error("cannot raise the launch event of %{public}s: status %u", service, status);
}

// Only ends the connection; the phone's entries are cleared in phoneClosed(), once its reader has
// reported the end.
void HOPRouter::breakPhone(uint64_t phone, const std::string& why) {
    routerLog().error("phone %llu broke the link: %{public}s", (unsigned long long)phone, why);
    link_->close(phone);
}

// A resource is spooled as it comes; one from a phone that is not heard is only counted, so
// its failure can be answered once all of it is in.
void HOPRouter::resourceBegins(uint64_t phone, const hop::HOPLinkFrame& f) {
    const std::string identifier = f.string(frame::kIdentifier);
    const int64_t size = f.integer(frame::kSize);
    // Chunks name their resource by identifier alone, so one in use cannot start again, even from
    // another phone.
    if (spools_.count(identifier))
        return breakPhone(phone, "a resource identifier in use");
    if (size > hop::kHOPMaxResourceBytes)
        return breakPhone(phone, "a resource of " + std::to_string(size) + " bytes");
    // The count of remaining bytes starts at the announced size. It decides when the resource is
    // complete, whether or not a file is being written.
    Spool spool{phone, f, {}, {}, size, 0};
    const std::string& pairingID = phones_[phone];
    bool manual = false;
    if (pairingID != store_.active || !store_.pairings.count(pairingID)) {
        routerLog().error("dropped a resource from phone %{public}s, not the active paired phone",
                          pairingID);
        spool.refusal = hop::kHOPErrorInactiveDevice;
    } else if (listeners(f.string(frame::kService), &manual).empty()) {
        routerLog().error("nobody listens on %{public}s; resource %{public}s not delivered",
                          f.string(frame::kService), identifier);
        spool.refusal = hop::kHOPErrorNotDelivered;
    } else {
        const std::string name = platform::Uuid::random().string();
        auto dir = HOPDirectory::open(hop::kHOPSpoolDirectory);
        auto file = dir.ok() ? HOPDirectory::createFile(*dir, name)
                             : platform::Result<platform::FileDescriptor>(dir.error());
        if (!file.ok()) {
            routerLog().error("cannot spool resource %{public}s: %{public}@", identifier, file.error());
            spool.refusal = hop::kHOPErrorNotDelivered;
        } else {
            // Both are kept: the descriptor for writing and for the clients to read, the path for
            // clients to take the file by and for removing it after a failure.
            spool.path = platform::DevicePath(hop::kHOPSpoolDirectory) + "/" + name;
            spool.file = std::move(*file);
        }
    }
    // An empty resource is complete with its header, and there is no chunk to finish it later.
    if (spool.remaining == 0)
        return resourceArrived(identifier, std::move(spool));
    spools_.emplace(identifier, std::move(spool));
}

void HOPRouter::resourceChunk(uint64_t phone, const hop::HOPLinkFrame& f) {
    const std::string identifier = f.string(frame::kIdentifier);
    auto it = spools_.find(identifier);
    // The owner is compared too, so one phone cannot add to a resource another has announced.
    if (it == spools_.end() || it->second.phone != phone)
        return breakPhone(phone, "a chunk of no resource it announced");
    const platform::Data& data = f.find(frame::kData)->asData();
    Spool& spool = it->second;
    // Tested before the write, so the file never grows past the announced size. With 10 bytes
    // announced and 8 received, a chunk of 3 breaks the link, because only 2 remain.
    if (int64_t(data.size()) > spool.remaining)
        return breakPhone(phone, "a resource longer than announced");
    spool.remaining -= int64_t(data.size());
    if (spool.file.valid() && !platform::writeAll(spool.file.get(), data)) {
        // The link stays up after a failed write. The file is given up, the remaining chunks are
        // only counted, and the phone gets kHOPErrorNotDelivered at the end. Clearing the path
        // keeps phoneClosed() from removing it a second time.
        routerLog().error("cannot spool resource %{public}s: %d", identifier, errno);
        ::unlink(spool.path.c_str());
        spool.path.clear();
        spool.file = {};
        spool.refusal = hop::kHOPErrorNotDelivered;
    }
    if (spool.remaining > 0)
        return;
    // Moved out before the erase, because spool refers to the entry being erased.
    Spool done = std::move(spool);
    spools_.erase(it);
    resourceArrived(identifier, std::move(done));
}

void HOPRouter::resourceArrived(const std::string& identifier, Spool spool) {
    // A refusal noted at the header or during the chunks is answered now. No file is left at this
    // point: either none was made or the failed write removed it.
    if (spool.refusal != 0)
        return refusePhone(spool.phone, identifier, spool.refusal);
    const hop::HOPLinkFrame& f = spool.header;
    const std::string service = f.string(frame::kService);
    bool manual = false;
    // The listeners are looked up again, since those seen at the header may have gone while the
    // chunks came in.
    auto targets = listeners(service, &manual);
    if (targets.empty()) {
        ::unlink(spool.path.c_str());
        raiseLaunchEvent(service);
        return refusePhone(spool.phone, identifier, hop::kHOPErrorNotDelivered);
    }
    Dictionary metadata;
    if (auto m = f.find(frame::kMetadata); m && m->isDictionary())
        metadata = m->asDictionary();
    Dictionary context = incomingContext(f, phones_[spool.phone]);
    ::lseek(spool.file.get(), 0, SEEK_SET);
    // The clients share one spooled file, by descriptor and by path. Spooling left the position at
    // the end, so it has been set back to the start for a client that reads the descriptor.
    for (const auto& c : targets)
        tube::Proxy<ClientProto>(c).call<ClientProto::IncomingResource>(spool.file, spool.path,
                                                                        metadata, context);
    if (manual) {
        // Each kept resource holds a descriptor: past the bound one is delivered once only.
        constexpr size_t kMostKeptResources = 64;
        // Counts only entries with a descriptor; messages waiting for an ack and resources past
        // the bound hold none.
        const size_t kept = size_t(std::count_if(awaitingAck_.begin(), awaitingAck_.end(),
                                                 [](const auto& a) { return a.second.file.valid(); }));
        // The entry is made even past the bound, so the client's ack still reaches the phone. With
        // 64 files kept, the next one is stored without a descriptor, and redeliver() passes over
        // it.
        awaitingAck_[identifier] = Incoming{spool.phone, service, {}, metadata,
                                            kept < kMostKeptResources ? spool.file : platform::FileDescriptor(),
                                            context, {targets.begin(), targets.end()}, spool.path};
    } else
        ackPhone(spool.phone, identifier, true);
}

void HOPRouter::phoneAcked(uint64_t phone, const hop::HOPLinkFrame& f) {
    const std::string identifier = f.string(frame::kIdentifier);
    auto it = outgoing_.find(identifier);
    // An ack counts only for a send written in full and only from the active phone. Others are
    // ignored, so the send stays until its own ack, a cancel or its deadline.
    if (it == outgoing_.end() || !it->second.sent || phones_[phone] != store_.active)
        return;
    // A failure without a code is reported as kHOPErrorNotDelivered; on success the code is not
    // used.
    finishSend(identifier, f.flag(frame::kSuccess), f.integer(frame::kErrorCode, hop::kHOPErrorNotDelivered));
}

void HOPRouter::refusePhone(uint64_t phone, const std::string& identifier, int64_t code) {
    ackPhone(phone, identifier, false, code);
}

// Tells the phone how its message or resource fared. The error code is put in only on a failure.
void HOPRouter::ackPhone(uint64_t phone, const std::string& identifier, bool ok, int64_t code) {
    Dictionary body{{frame::kIdentifier, identifier}, {frame::kSuccess, ok}};
    if (!ok)
        body[frame::kErrorCode] = code;
    if (auto encoded = hop::encodeLinkFrame(hop::HOPFrameKind::Ack, body); encoded.ok())
        link_->send(phone, *encoded);
}

// Telling the clients.

Dictionary HOPRouter::deviceValue(const HOPPairing& p) const {
    // Connected means that a connection has said hello as this pairing; it may be any paired
    // phone, not just the active one.
    bool connected = false;
    for (const auto& [phone, id] : phones_)
        connected = connected || id == p.pairingID;
    return Dictionary{{hop::device::kUniqueIDOverride, p.pairingID},
                      {hop::device::kNSUUID, p.bluetoothID},
                      {hop::device::kName, p.name},
                      {hop::device::kIsActive, p.pairingID == store_.active},
                      {hop::device::kIsConnected, connected},
                      {hop::device::kProperties, p.properties},
                      {hop::device::kStorePath,
                       platform::DevicePath(std::string(hop::kHOPPairingStoreDirectory) + "/" +
                                            p.pairingID)}};
}

// The pairings are held in a map by identifier, so the list comes in that order, not in the order
// of pairing.
Array HOPRouter::devices() const {
    Array out;
    for (const auto& [id, p] : store_.pairings)
        out.push_back(deviceValue(p));
    return out;
}

// The flag tells what kind of change it was, not whether a phone is there: true when a connection
// came or went, so also when a phone leaves, and false when the pairings or the active one
// changed.
void HOPRouter::devicesChanged(bool connected) {
    Array list = devices();
    for (auto& [key, client] : clients_)
        if (auto c = client.connection.lock(); c && !client.service.empty())
            tube::Proxy<ClientProto>(c).call<ClientProto::DevicesChanged>(list, connected);
}

// Goes to the clients that asked to observe the registry, even if they opened no service. The
// device is sent beside the list because after an unpairing the list no longer contains it.
void HOPRouter::postRegistry(const std::string& name, const HOPPairing& pairing) {
    Dictionary device = deviceValue(pairing);
    Array list = devices();
    for (auto& [key, client] : clients_)
        if (auto c = client.connection.lock(); c && client.observesRegistry)
            tube::Proxy<ClientProto>(c).call<ClientProto::RegistryNotification>(name, device, list);
}

// A failed write is only logged. The router goes on with store_ in memory, and the next save that
// succeeds writes the whole of it.
void HOPRouter::save() {
    if (auto status = HOPPairingStore::save(store_); !status)
        routerLog().error("cannot save the paired devices: %{public}@", status.error());
}

} // namespace hopd
