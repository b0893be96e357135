#pragma once

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "platform/hop/HOPLinkFrame.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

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

// The simulated phone: one connection of the phone link to hopd. It says hello with its
// pairing identifier, then sends and answers. A reader thread sorts what hopd sends into
// the watch's sends and the acks of the phone's own sends; waits for them are bounded.
class PhoneLink {
public:
    using Timeout = std::chrono::milliseconds;
    static constexpr Timeout kWait = std::chrono::seconds(20);

    // The link socket under the device root (a host path), or loopback TCP.
    static platform::Result<std::unique_ptr<PhoneLink>> connectAt(const std::string& socketPath);
    static platform::Result<std::unique_ptr<PhoneLink>> connectTcp(uint16_t port);
    ~PhoneLink();
    PhoneLink(const PhoneLink&) = delete;
    PhoneLink& operator=(const PhoneLink&) = delete;

    platform::Status hello(const std::string& pairingID, const std::string& name,
                           const platform::Dictionary& properties = {});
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
    platform::Status writeRaw(const platform::Data& bytes);

private:
    using Connector = std::function<platform::Result<platform::FileDescriptor>()>;
    PhoneLink(platform::FileDescriptor socket, Connector connector);
    static platform::Result<platform::FileDescriptor> connectSocket(uint16_t port);
    platform::Status write(platform::hop::HOPFrameKind kind, platform::Dictionary body);
    platform::Result<std::string> send(const std::string& service, const char* type,
                                       platform::Value payload, const SendOptions& options);
    void readLoop();
    void received(platform::hop::HOPLinkFrame frame);
    static std::string freshSpoolDirectory();
    struct Incoming {
        LinkSend send;
        platform::FileDescriptor file;
        int64_t remaining = 0;
    };

    platform::FileDescriptor socket_;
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
    std::map<std::string, Incoming> incoming_; // on the reader thread
    std::thread reader_;
};

} // namespace phone
