#pragma once

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "platform/hop/HOPIdentity.h"
#include "platform/hop/HOPLinkFrame.h"
#include "platform/hop/HOPTLSChannel.h"
#include "platform/tube/LengthPrefixedReader.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace phone {

// One send as the other end sees it (a frame of kind send).
struct LinkSend {
    std::string identifier;
    std::string service;
    std::string type; // "message", "data" or "protobuf"
    platform::Value payload;
    int64_t priority = 0;
    platform::Dictionary options;
    int64_t protobufType = 0;
    bool protobufIsResponse = false;
    std::string incomingResponseIdentifier;
    bool expectsPeerResponse = false;
    // A resource: where the phone stored it, and its metadata.
    std::string path;
    platform::Dictionary metadata;
};

// The result of a send as the watch answered it.
struct LinkAck {
    std::string identifier;
    bool ok = false;
    int64_t code = 0;
};

// What a phone sends besides the payload.
struct SendOptions {
    int64_t priority = 100;
    platform::Dictionary options;
    std::string inResponseTo; // the watch request this answers
    bool expectsPeerResponse = false;
    int64_t protobufType = 0;
    std::string identifier; // the send's own; empty: a new one
};

// Why the watch did not serve the phone (a refused frame), as it said.
struct LinkRefusal {
    int64_t code = 0;
    std::string why;
};

// The simulated phone: one connection of the phone link to hopd, inside TLS 1.3 with the
// phone's own certificate (kept in its state folder) and the watch's pinned at pairing. It
// says hello with its pairing identifier, then sends and answers. A reader thread sorts what
// hopd sends into the watch's sends and the acks of the phone's own sends; waits for them are
// bounded.
class PhoneLink {
public:
    using Timeout = std::chrono::milliseconds;
    static constexpr Timeout kWait = std::chrono::seconds(20);

    // The link socket under the device root (a host path), or loopback TCP; the phone's keys
    // and pins in `stateDirectory`. The TLS handshake waits for the first hello, which names
    // the pairing.
    static platform::Result<std::unique_ptr<PhoneLink>> connectAt(
        const std::string& socketPath, const std::string& stateDirectory = defaultStateDirectory());
    static platform::Result<std::unique_ptr<PhoneLink>> connectTcp(
        uint16_t port, const std::string& stateDirectory = defaultStateDirectory());
    // $VELBIN_PHONE_STATE, else a folder of the phone's under the user's own state folder.
    static std::string defaultStateDirectory();
    ~PhoneLink();
    PhoneLink(const PhoneLink&) = delete;
    PhoneLink& operator=(const PhoneLink&) = delete;

    // Fails when the watch does not show the certificate this pairing pinned. A pairing the
    // phone has no pin of yet is one it pairs now: the watch's certificate is pinned once the
    // watch says the pairing is made. Without a name the watch keeps the one it has.
    platform::Status hello(const std::string& pairingID, const std::optional<std::string>& name,
                           const platform::Dictionary& properties = {});
    // The same hello for a ceremony, which replaces any pin the phone had for the pairing.
    platform::Status pair(const std::string& pairingID, const std::optional<std::string>& name,
                          const platform::Dictionary& properties = {});
    // The six digits both ends show for this connection's certificates, once secured.
    std::string pairingCode() const;
    // Waits for the watch to take the hello (pairing it, if needed); the refusal otherwise.
    platform::Status awaitPaired(Timeout timeout = kWait);
    // What the watch said when it refused this connection, if it did.
    std::optional<LinkRefusal> refusal();
    platform::Status switchTo(const std::string& pairingID);
    platform::Status unpair(const std::string& pairingID);

    // Each answers the send's identifier.
    platform::Result<std::string> sendMessage(const std::string& service,
                                              const platform::Dictionary& message,
                                              const SendOptions& options = {});
    platform::Result<std::string> sendData(const std::string& service, const platform::Data& data,
                                           const SendOptions& options = {});
    // The file, streamed in chunks.
    platform::Result<std::string> sendResource(const std::string& service, const std::string& path,
                                               const platform::Dictionary& metadata,
                                               const SendOptions& options = {});
    // Where resources from the watch are stored (a temporary directory unless set).
    void setSpoolDirectory(std::string directory);
    platform::Result<std::string> sendProtobuf(const std::string& service, const platform::Data& data,
                                               const SendOptions& options = {});

    // The next of the watch's sends, or none by the time-out.
    std::optional<LinkSend> nextSend(Timeout timeout = kWait);
    // The ack of the phone's send of this identifier, or none by the time-out.
    std::optional<LinkAck> ackFor(const std::string& identifier, Timeout timeout = kWait);
    // The phone's answer to a watch send: done (ok) or failed with a code.
    platform::Status ack(const std::string& identifier, bool ok, int64_t code = 0);
    // Acknowledges the watch's send `acked` and sends the answer to it in the same write, as
    // a phone with both ready does: one record for hopd to read instead of two. Answers the
    // answer's identifier.
    platform::Result<std::string> ackAndSendProtobuf(const std::string& acked, const std::string& service,
                                                     const platform::Data& data, const SendOptions& options = {});

    // The name of the next stream the watch asks for, or none by the time-out.
    std::optional<std::string> nextStreamRequest(Timeout timeout = kWait);
    // The options the watch client opened the named stream with, once it was asked for.
    std::optional<platform::Dictionary> streamOptions(const std::string& name);
    // Connects the stream's own connection and has hopd attach it: the connected socket,
    // whose other end the watch client holds.
    platform::Result<platform::FileDescriptor> attachStream(const std::string& pairingID,
                                                            const std::string& name);

    // hopd closed the connection (it broke the link, or the phone was replaced).
    bool waitClosed(Timeout timeout = kWait);
    // Raw bytes onto the link, for tests of bad input.
    platform::Status writeRaw(std::span<const uint8_t> bytes);

private:
    using Connector = std::function<platform::Result<platform::FileDescriptor>()>;
    PhoneLink(platform::FileDescriptor socket, Connector connector, std::string stateDirectory);
    // The TLS handshake on the connection, naming the pairing; checks the watch's pin.
    platform::Status secure(const std::string& pairingID, bool replacePin);
    platform::Result<std::unique_ptr<platform::hop::HOPTLSChannel>> handshake(platform::FileDescriptor socket,
                                                                             const std::string& pairingID,
                                                                             bool replacePin);
    platform::Result<platform::hop::HOPIdentity> identity() const;
    std::string pinPath(const std::string& pairingID) const;
    static platform::Result<platform::FileDescriptor> connectSocket(uint16_t port);
    platform::Status write(platform::hop::HOPFrameKind kind, platform::Dictionary body);
    platform::Result<std::string> send(const std::string& service, const char* type,
                                       platform::Value payload, const SendOptions& options);
    static std::string identifierFor(const SendOptions& options);
    static platform::Dictionary sendBody(const std::string& identifier, const std::string& service,
                                         const char* type, platform::Value payload, const SendOptions& options);
    static platform::Dictionary ackBody(const std::string& identifier, bool ok, int64_t code);
    void readLoop();
    bool await(std::unique_lock<std::mutex>& lock, Timeout timeout, const std::function<bool()>& ready);
    void readTurn(std::unique_lock<std::mutex>& lock, std::optional<platform::hop::HOPTLSChannel::Deadline> by,
                  bool yieldsToWaiters);
    bool readSome(std::optional<platform::hop::HOPTLSChannel::Deadline> by, bool yieldsToWaiters);
    std::optional<size_t> take(std::span<const uint8_t> bytes);
    void received(platform::hop::HOPLinkFrame frame);
    void chunkArrived(const std::string& identifier, std::span<const uint8_t> data);
    static std::string freshSpoolDirectory();
    struct Incoming {
        LinkSend send;
        platform::FileDescriptor file;
        int64_t remaining = 0;
    };

    platform::FileDescriptor socket_; // until secured
    std::shared_ptr<platform::hop::HOPTLSChannel> channel_;
    std::string stateDirectory_;
    std::string ownFingerprint_;
    std::string unpinned_; // the pairing whose pin waits for the watch's paired frame
    std::string watchFingerprint_;
    std::optional<LinkRefusal> refusal_;
    std::set<std::string> paired_;
    std::mutex writing_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<LinkSend> sends_;
    std::deque<LinkAck> acks_;
    std::deque<std::string> streams_;
    std::map<std::string, platform::Dictionary> streamOptions_;
    Connector connector_;
    bool closed_ = false;
    std::string spoolDirectory_; // made when the first resource comes, unless set
    std::map<std::string, Incoming> incoming_; // with the turn to read
    // The turn to read the link: the reader thread's, or a waiter's while it waits.
    static constexpr auto kLendTime = std::chrono::milliseconds(5);
    bool secured_ = false; // the channel is there to read
    bool reading_ = false; // someone has the turn
    int wanting_ = 0;      // waiters asking the reader thread for it
    std::chrono::steady_clock::time_point lent_{}; // when a waiter last gave it back
    std::condition_variable readerIdle_;            // the reader thread's, woken only to end
    platform::tube::LengthPrefixedReader frames_;  // with the turn
    std::vector<uint8_t> readBuffer_;              // with the turn
    platform::FileDescriptor wake_; // an eventfd: a waiter asks the reader thread for the turn
    std::thread reader_;
};

} // namespace phone
