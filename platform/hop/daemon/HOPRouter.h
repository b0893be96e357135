#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/dispatch/DeadlineSet.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/hop/HOPChunkFrame.h"
#include "platform/hop/HOPLinkFrame.h"
#include "platform/hop/HOPTLSChannel.h"
#include "platform/hop/daemon/HOPLinkServer.h"
#include "platform/hop/daemon/HOPPairingStore.h"
#include "platform/tube/Caller.h"
#include "platform/tube/OnceReply.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::tube {
class Connection;
class Service;
} // namespace platform::tube

namespace hopd {

// hopd's state, all on its one serial queue: the pairings and the active phone, the phone
// connections, the watch clients and their services, and the sends on their way each way.
// Only the active paired phone is heard and sent to; anything else it says is dropped and
// answered with a failed send. A phone is served only with the certificate its pairing
// pinned; a new one pairs only through a ceremony the watch opened and confirmed.
class HOPRouter : public std::enable_shared_from_this<HOPRouter> {
public:
    using Connection = platform::tube::Connection;

    explicit HOPRouter(std::shared_ptr<platform::dispatch::Queue> queue);

    void setLink(std::shared_ptr<HOPLinkServer> link) { link_ = std::move(link); }
    // The watch's own certificate, which the pairing code is derived from.
    void setWatchFingerprint(std::string fingerprint) { watchFingerprint_ = std::move(fingerprint); }
    // Removes what an earlier run left in the spool: nothing there is anyone's any more.
    void sweepSpool();
    const std::shared_ptr<platform::dispatch::Queue>& queue() const { return queue_; }

    // The daemon's tube service; its rows run on the router's queue.
    platform::tube::Service makeService();
    // A watch connection went away (matched by ownership: its address may be reused).
    void connectionEnded(const std::weak_ptr<Connection>& connection);

    // From the link, on any thread but the router's.
    HOPLinkServer::Admission admit(uint64_t phone, const std::string& serverName,
                                   const std::string& fingerprint);
    void phoneFrame(uint64_t phone, platform::hop::HOPLinkFrame frame);
    void phoneClosed(uint64_t phone);
    void streamAttached(uint64_t phone, platform::hop::HOPLinkFrame frame,
                        std::shared_ptr<platform::hop::HOPTLSChannel> channel);

private:
    struct Client {
        std::weak_ptr<Connection> connection;
        std::string service; // empty until opened
        bool manualAck = false;
        bool observesRegistry = false;
        platform::Array subServices;
        platform::FileDescriptor process; // a pidfd, readable once the process has ended
    };
    struct Outgoing {
        std::string identifier;
        const Connection* client = nullptr;
        std::string service;
        int64_t priority = 0;
        uint64_t order = 0;
        std::string queueOne;
        platform::Data frame; // encoded once, when queued: a message, or a resource's header
        bool sent = false;
        platform::FileDescriptor file; // a resource's, kept open: the sender may delete it
        int64_t size = 0;
        int64_t offset = -1; // a resource's bytes sent so far; -1 before its header
        uint64_t turn = 0;   // when its last chunk went, among files of its priority
    };
    // The phone's certificate and the pairing it named in its handshake, per connection.
    struct PhoneKey {
        std::string serverName;
        std::string fingerprint;
    };
    using PairingReply = platform::tube::OnceReply<std::optional<std::string>, std::optional<std::string>,
                                                   platform::tube::MaybeError>;
    // The one pairing ceremony open, and the phone that came to it.
    struct Ceremony {
        uint64_t order = 0; // 0: none open
        std::weak_ptr<Connection> opener;
        bool accept = false;
        std::shared_ptr<PairingReply> reply; // until answered
        uint64_t phone = 0;                  // 0: none came yet
        HOPPairing pairing;
        std::string code;
    };
    // A resource on its way in from a phone.
    struct Spool {
        uint64_t phone = 0;
        platform::hop::HOPLinkFrame header;
        std::string path; // empty: dropped, its chunks are only counted
        platform::FileDescriptor file;
        int64_t remaining = 0;
        int64_t refusal = 0; // the code the phone hears once it is in, when dropped
    };
    // A phone's send delivered to a client that acknowledges by hand, kept until it does: a
    // client that opens the service once every receiver has gone gets it again.
    struct Incoming {
        uint64_t phone = 0;
        std::string service;
        platform::Dictionary payload;   // a message's
        platform::Dictionary metadata;  // a resource's
        platform::FileDescriptor file;  // a resource's, kept open: its receiver moves the spooled file
        platform::Dictionary context;
        std::vector<std::weak_ptr<Connection>> receivers;
        std::string path; // a resource's spool file as last handed to its receivers
    };

    // Rows.
    void openService(const platform::tube::Caller& caller, const std::string& service, bool manual,
                     platform::tube::OnceReply<bool, platform::Array, platform::tube::MaybeError> reply);
    void send(const platform::tube::Caller& caller, const platform::Dictionary& request,
              int64_t priority, const platform::Dictionary& options,
              platform::tube::OnceReply<bool, platform::tube::MaybeError> reply,
              platform::FileDescriptor file = {});
    void post(const platform::tube::Caller& caller, const platform::Dictionary& request,
              int64_t priority, const platform::Dictionary& options);
    bool cancel(const platform::tube::Caller& caller, const std::string& identifier);
    using SocketReply =
        platform::tube::OnceReply<std::optional<platform::FileDescriptor>, platform::tube::MaybeError>;
    void openSocket(const platform::tube::Caller& caller, const platform::Dictionary& options,
                    SocketReply reply);
    void requestStreams();
    void streamTimedOut(const std::string& name, uint64_t order);
    void ack(const platform::tube::Caller& caller, const platform::Dictionary& context);
    // Delivers again what no live receiver has acknowledged.
    void redeliver(const std::shared_ptr<Connection>& connection, const std::string& service);
    Client& clientOf(const platform::tube::Caller& caller);

    // The ceremony.
    void openPairing(const platform::tube::Caller& caller, double seconds, bool accept, PairingReply reply);
    void acceptPairing(const platform::tube::Caller& caller, const std::string& code,
                       platform::tube::OnceReply<bool, platform::tube::MaybeError> reply);
    void candidateCame(uint64_t phone, const HOPPairing& pairing);
    void pairCandidate();
    void endCeremony(const std::string& why);
    void ceremonyExpired(uint64_t order);

    // The phone's side.
    void hello(uint64_t phone, const platform::hop::HOPLinkFrame& frame);
    void welcome(uint64_t phone, const HOPPairing& pairing, bool isNew);
    void refuseLink(uint64_t phone, int64_t code, const std::string& why);
    bool pinned(const std::string& pairingID) const;
    void switchTo(uint64_t phone, const std::string& pairingID);
    void finishSwitch(const std::string& pairingID);
    void unpair(uint64_t phone, const std::string& pairingID);
    void phoneSent(uint64_t phone, const platform::hop::HOPLinkFrame& frame);
    void phoneAcked(uint64_t phone, const platform::hop::HOPLinkFrame& frame);
    void resourceBegins(uint64_t phone, const platform::hop::HOPLinkFrame& frame);
    void resourceChunk(uint64_t phone, const platform::hop::HOPLinkFrame& frame);
    void resourceArrived(const std::string& identifier, Spool spool);
    void breakPhone(uint64_t phone, const std::string& why);
    void raiseLaunchEvent(const std::string& service);
    // The header or the next chunk of a resource; false when the link broke.
    bool writeResourcePart(uint64_t phone, Outgoing& out);
    // The clients of the service, and whether any acknowledges by hand.
    std::vector<std::shared_ptr<Connection>> listeners(const std::string& service, bool* manual);
    void refusePhone(uint64_t phone, const std::string& identifier, int64_t code);
    void ackPhone(uint64_t phone, const std::string& identifier, bool ok, int64_t code = 0);

    // Sends to the phone, in priority order, while the active one is connected.
    void flush();
    // The next chunk of the file whose turn it is.
    void sendNextChunk();
    void finishSend(const std::string& identifier, bool ok, int64_t code);
    void timeOut(const std::string& identifier);

    // Telling the clients.
    platform::Dictionary deviceValue(const HOPPairing& pairing) const;
    platform::Array devices() const;
    void devicesChanged(bool connected);
    void postRegistry(const std::string& name, const HOPPairing& pairing);
    std::optional<uint64_t> activePhone() const;
    void save();

    std::shared_ptr<platform::dispatch::Queue> queue_;
    std::shared_ptr<HOPLinkServer> link_;
    HOPPairingStore::Contents store_;
    std::map<uint64_t, std::string> phones_; // connection → pairing identifier ("" before hello)
    std::map<uint64_t, PhoneKey> keys_;
    std::string watchFingerprint_;
    Ceremony ceremony_;
    bool flushQueued_ = false;
    std::atomic<bool> filesStreaming_{false}; // read by the link's readers
    std::map<const Connection*, Client> clients_;
    std::map<std::string, Outgoing> outgoing_;
    std::shared_ptr<platform::dispatch::DeadlineSet> deadlines_; // the sends with a time-out
    std::map<std::string, Incoming> awaitingAck_;
    std::map<std::string, Spool> spools_;
    platform::hop::HOPChunkFrame chunkFrame_; // the file chunk on its way, one at a time
    // Socket opens waiting for the phone's stream, by stream name.
    struct PendingStream {
        std::shared_ptr<SocketReply> reply;
        uint64_t order = 0;
        bool requested = false;
        platform::Dictionary options; // as the watch client opened it, shown to the phone
    };
    std::map<std::string, PendingStream> streams_;
    uint64_t nextOrder_ = 1;
    bool switching_ = false;
};

} // namespace hopd
