// What the phone sends reaches watch daemons through hopd: an hopd of this process (its router
// and tube service) relays the phone's sends to clients of this process over tube, as it does
// for the daemons: a companion sync service (every session step), the install conduit's socket
// manager (its relay-connection requests), and a plain client. Each input is a new phone
// connection saying hello, then its sends; a last send to the plain client marks the end.
#include "appinstall/FRYHOPSocketManager.h"
#include "fuzz/HOPFuzzIdentity.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Uuid.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/HOPLinkFrame.h"
#include "platform/hop/HOPService.h"
#include "platform/hop/daemon/HOPLinkServer.h"
#include "platform/hop/daemon/HOPPairingStore.h"
#include "platform/hop/daemon/HOPRouter.h"
#include "platform/kz/KZService.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Listener.h"
#include "platform/tube/Peer.h"
#include "platform/tube/Service.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>

using namespace platform;
namespace frame = platform::hop::frame;

namespace {

// Plays the phone against a router, a tube listener and three clients that all live in this
// process and are built once. Every input closes the current phone connection and opens the next,
// then turns its records into sends that pass through the link-frame encoder and decoder into the
// router. Records go either to the sync service as dictionaries or to the conduit's manager as raw
// data. A numbered marker to the plain client follows, and the input ends when that client signals
// it, so setup, sends and marker must keep this order.
constexpr const char* kPairing = "3D5E7A10-2B4C-4F6E-8A9B-1C2D3E4F5A6B";
// Used both in the saved pairing and in every admit call, so the two cannot drift apart.
const std::string kPhoneFingerprint(64, 'a');
constexpr const char* kSyncService = "com.velbin.private.fuzz.sync";
constexpr const char* kPlainService = "com.velbin.private.fuzz.plain";

struct Change final : kz::KZChange {
    explicit Change(kz::KZChangeType type) : type(type) {}
    std::string objectIdentifier() const override { return "object"; }
    kz::KZChangeType changeType() const override { return type; }
    kz::KZChangeType type;
};

// An outgoing change is one fixed byte. An incoming one is judged only by whether it is empty:
// empty data gives a null change, anything else a Change of the type passed in.
struct Serializer final : kz::KZChangeSerializer {
    Data dataFromChange(const kz::KZChange&) override { return Data{1}; }
    std::shared_ptr<kz::KZChange> changeFromData(const Data& data, kz::KZChangeType type) override {
        return data.empty() ? nullptr : std::make_shared<Change>(type);
    }
};

// Takes every session, sends one change, saves whatever comes.
class Sync final : public kz::KZServiceDelegate, public kz::KZSessionDelegate {
public:
    bool startSession(kz::KZService&, const std::shared_ptr<kz::KZSession>& session,
                      Error*) override {
        // The delegate pointer shares ownership with self but points at this. self must therefore
        // be set before a session can start; from an expired self the result would be non-null and
        // own nothing.
        session->setDelegate(std::shared_ptr<kz::KZSessionDelegate>(self.lock(), this));
        session->setSerializer(std::make_shared<Serializer>());
        return true;
    }
    std::shared_ptr<kz::KZSession>
    willPreferSession(kz::KZService&, const std::shared_ptr<kz::KZSession>& session,
                      const std::shared_ptr<kz::KZSession>&) override {
        // Alternates over the life of the process: the first call prefers the session it is
        // handed, the second returns null, the third prefers again.
        return ++preferred % 2 ? session : nullptr;
    }
    kz::KZChangesState enqueueChanges(kz::KZSession&, const Enqueuer& enqueue, Error*) override {
        // Offers a single change, then reports Done or Failed by whether enqueue took it.
        return enqueue(Change(kz::KZChangeType::Add)) ? kz::KZChangesState::Done
                                                      : kz::KZChangesState::Failed;
    }
    void applyChanges(kz::KZSession&, const std::vector<std::shared_ptr<kz::KZChange>>&,
                      Completion completion) override {
        completion(true, std::nullopt);
    }
    bool resetDataStore(kz::KZSession&, Error*) override { return true; }
    // Weak, because a strong pointer to itself would keep the object alive for good.
    std::weak_ptr<Sync> self;
    int preferred = 0;
};

// Ignores everything: what is exercised is the manager's own handling of the bytes before it calls
// its delegate.
class Conduit final : public appinstall::FRYHOPSocketManagerDelegateProtocol {
public:
    void receivedDictionaryOrData(const Value&) override {}
    void socketDidCloseWithError(const Error&) override {}
};

// The plain client: notes the end marker of each input.
class Plain final : public hop::HOPServiceDelegate {
public:
    void incomingMessage(hop::HOPService& service, const std::string&, const Dictionary& message,
                         const std::string&, const hop::HOPMessageContext& context) override {
        // Every message is acknowledged, whether or not it is a marker.
        service.sendAckForMessageWithContext(context);
        // The number must equal the one awaited, so a marker left from another input cannot
        // release the wait.
        if (auto end = message.find("end"); end != message.end() && end->second.isInteger() &&
                                            uint64_t(end->second.asInt()) == expected.load())
            reached.signal();
    }
    void incomingData(hop::HOPService&, const std::string&, const Data&, const std::string&,
                      const hop::HOPMessageContext&) override {}
    // Written by the fuzzing thread and read on the plain client's queue, hence atomic.
    std::atomic<uint64_t> expected{0};
    dispatch::Semaphore reached;
};

struct World {
    World() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "hop_clients_fuzz.XXXXXX").string();
        if (!::mkdtemp(pattern.data()) || !createFreshDeviceRoot(pattern + "/root"))
            std::abort();
        setDeviceRoot(pattern + "/root");
        // This process is every client, entitled to the services it opens.
        tube::Peer::setIdentityProviderForTesting(
            [](pid_t) -> Result<codesign::CodeSigningIdentity> {
                // The same identity is given for every process id. A service opened further down
                // has to be listed in this array as well.
                return codesign::CodeSigningIdentity{
                    "com.velbin.fuzz.client",
                    {{hop::kHOPServicesEntitlement,
                      Array{kSyncService, kPlainService, appinstall::kFRYHOPServiceName}}}};
            });
        // The phone paired before, its certificate pinned: what it shows at every connection.
        hopd::HOPPairing pairing{kPairing, "Phone", Uuid::random().string(), {}, kPhoneFingerprint};
        // Stored before the router is built, so the pairing is on disk when hello asks to be
        // admitted.
        if (!hopd::HOPPairingStore::save({{{kPairing, pairing}}, kPairing}).ok())
            std::abort();
        queue = dispatch::Queue::serial("hopd.fuzz");
        router = std::make_shared<hopd::HOPRouter>(queue);
        // The link server gets no handlers, because frames do not come from a socket here: hello
        // and send hand them to the router directly.
        router->setLink(std::make_shared<hopd::HOPLinkServer>(hopd::HOPLinkServer::Handlers{},
                                                              fuzzWatchIdentity()));
        service = std::make_shared<tube::Service>(router->makeService());
        auto made = tube::Listener::create(hop::kHOPTubeServiceName, queue);
        if (!made)
            std::abort();
        listener = *made;
        // The listener keeps its handler, so a weak pointer stops the listener from keeping the
        // router alive.
        std::weak_ptr<hopd::HOPRouter> weak = router;
        listener->setNewConnectionHandler([this, weak](std::shared_ptr<tube::Connection> c) {
            // Exported before the connection is resumed, so that its first message finds the
            // service in place.
            service->exportOn(*c);
            // The connection stores the handler that captures this, so a strong pointer would form
            // a cycle and the connection would never be freed.
            std::weak_ptr<tube::Connection> ended = c;
            c->setInvalidationHandler([weak, ended] {
                // Moves the clean-up to the router's queue instead of running it wherever the
                // invalidation is reported.
                if (auto r = weak.lock())
                    r->queue()->async([r, ended] { r->connectionEnded(ended); });
            });
            c->resume();
        });
        listener->resume();
        // The phone pairs before any client opens its service.
        hello();
        // Waits for whatever hello has put on this serial queue before the first client connects.
        queue->sync([] {});
        plain = std::make_shared<Plain>();
        plainService = hop::HOPService::initWithService(kPlainService, true);
        sync = std::make_shared<Sync>();
        // Needed before the delegate is set below, since startSession locks it.
        sync->self = sync;
        kz = kz::KZService::initWithService(kSyncService, 200, false);
        conduit = std::make_shared<Conduit>();
        manager = appinstall::FRYHOPSocketManager::initWithDelegate(
            conduit, dispatch::Queue::serial("fry.fuzz"));
        Error error;
        if (!plainService || !kz || !manager)
            std::abort();
        // Each client's delegate has a queue of its own, so a slow one holds up neither the router
        // nor the others.
        plainService->addDelegate(plain, dispatch::Queue::serial("plain.fuzz"));
        kz->setDelegate(sync, dispatch::Queue::serial("kz.fuzz"));
        // Resumed only once the delegate is in place, so no session can arrive without one.
        if (!kz->resume(&error))
            std::abort();
    }

    // Each input is a new connection of the same phone.
    void phoneClosedAndBack() {
        // Closes the current number before hello takes the next: the constructor opened connection
        // 1, so the first input closes 1 and opens 2.
        router->phoneClosed(phone);
        hello();
    }
    void hello() {
        auto f = hop::decodeLinkFrame(bytesOf(
            hop::HOPFrameKind::Hello, {{frame::kPairingID, kPairing}, {frame::kName, "Phone"}}));
        // The router must admit the new number before it gets a frame from it. A refusal aborts,
        // as every later send would otherwise test nothing.
        if (!router->admit(++phone, kPairing, kPhoneFingerprint).serve)
            std::abort();
        router->phoneFrame(phone, std::move(*f));
    }
    static Data bytesOf(hop::HOPFrameKind kind, Dictionary body) {
        auto bytes = hop::encodeLinkFrame(kind, std::move(body));
        if (!bytes)
            std::abort();
        // Leaves out the first four bytes of the encoded frame, as decodeLinkFrame is given the
        // frame without them.
        return Data(bytes->begin() + 4, bytes->end());
    }
    void send(const std::string& service, bool data, Value payload) {
        // The counter runs on across inputs, giving "phone-1", "phone-2" and so on, so no two
        // sends share an identifier. The data flag sets only the type, so the caller must pass a
        // payload that matches it.
        Dictionary body{{frame::kIdentifier, "phone-" + std::to_string(++sends)},
                        {frame::kService, service},
                        {frame::kType, data ? frame::kTypeData : frame::kTypeMessage},
                        {frame::kPayload, std::move(payload)},
                        {frame::kPriority, 200}};
        auto f = hop::decodeLinkFrame(bytesOf(hop::HOPFrameKind::Send, std::move(body)));
        // A send that the decoder refuses is dropped without a word.
        if (f)
            router->phoneFrame(phone, std::move(*f));
    }

    std::shared_ptr<dispatch::Queue> queue;
    std::shared_ptr<hopd::HOPRouter> router;
    std::shared_ptr<tube::Service> service;
    std::shared_ptr<tube::Listener> listener;
    std::shared_ptr<Plain> plain;
    std::shared_ptr<hop::HOPService> plainService;
    std::shared_ptr<Sync> sync;
    std::shared_ptr<kz::KZService> kz;
    std::shared_ptr<Conduit> conduit;
    std::shared_ptr<appinstall::FRYHOPSocketManager> manager;
    uint64_t phone = 0;
    uint64_t sends = 0;
    uint64_t inputs = 0;
};

} // namespace

// Records: a byte (low bit: to the install conduit, as data, rather than to the sync service,
// as a message), a two-byte length, and a property list: the message, or the data's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World* world = new World;
    world->phoneClosedAndBack();
    // Fewer than three bytes left cannot hold a record header and are ignored.
    for (size_t at = 0; at + 3 <= size;) {
        const bool toConduit = data[at] & 1;
        // High byte first: 0x01 0x2C is 300. The length is then cut to what remains, so the last
        // record may be shorter than it claims.
        size_t length = size_t(data[at + 1]) << 8 | data[at + 2];
        at += 3;
        length = std::min(length, size - at);
        const std::span<const uint8_t> body(data + at, length);
        at += length;
        if (toConduit) {
            // The bytes go on unparsed, so the manager also meets data that is no property list.
            world->send(appinstall::kFRYHOPServiceName, true, Data(body.begin(), body.end()));
            continue;
        }
        auto message = readPropertyList(body);
        // A body for the sync service that does not parse to a dictionary is skipped, and the loop
        // goes on with the next record.
        if (message.ok() && message->isDictionary())
            world->send(kSyncService, false, *message);
    }
    // Counts from 1, so the initial expected value of 0 matches no marker.
    const uint64_t end = ++world->inputs;
    // Set before the marker is sent; the other way round, the client could compare it with the old
    // number and never signal.
    world->plain->expected = end;
    world->send(kPlainService, false, Dictionary{{"end", int64_t(end)}});
    // Each input makes one matching marker and takes one signal, which keeps the semaphore level
    // from one input to the next.
    if (!world->plain->reached.wait(std::chrono::seconds(5)))
        std::abort(); // the relay stalled
    return 0;
}
