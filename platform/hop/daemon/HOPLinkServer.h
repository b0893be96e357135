#pragma once

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Result.h"
#include "platform/hop/HOPIdentity.h"
#include "platform/hop/HOPLinkFrame.h"
#include "platform/hop/HOPTLSChannel.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>

namespace hopd {

// The phone end of the link: a listening socket (the link path under the device root, or
// loopback TCP), and a thread per phone connection that makes it TLS 1.3 with the watch's
// certificate, asks whether the phone's certificate may be served, then cuts frames and
// decodes them. A connection that is not admitted is told why and closed before any of its
// frames is read; a frame that fails to decode closes that connection alone.
class HOPLinkServer {
public:
    struct Admission {
        bool serve = false;
        int64_t code = 0; // when refused: the code and the sentence the phone is told
        std::string why;
    };
    struct Handlers {
        // The handshake is done: the pairing the phone named in it (may be empty) and the
        // fingerprint of its certificate.
        std::function<Admission(uint64_t phone, const std::string& serverName,
                                const std::string& fingerprint)>
            admit;
        std::function<void(uint64_t phone, platform::hop::HOPLinkFrame frame)> frame;
        std::function<void(uint64_t phone)> closed;
        // A stream's connection said who it is: the connection is the handler's from now on.
        std::function<void(uint64_t phone, platform::hop::HOPLinkFrame frame,
                           std::shared_ptr<platform::hop::HOPTLSChannel> channel)>
            attached;
    };

    HOPLinkServer(Handlers handlers, platform::hop::HOPIdentity identity);
    HOPLinkServer(const HOPLinkServer&) = delete;
    HOPLinkServer& operator=(const HOPLinkServer&) = delete;

    // Binds the link socket at the device path (through its directory, for long roots).
    platform::Status listenAt(const std::string& devicePath);
    // Binds 127.0.0.1:port.
    platform::Status listenTcp(uint16_t port);
    // Starts accepting on a thread of its own.
    void start();

    // Sends one encoded frame; false when the phone is gone, or when it has not taken the
    // frame within the stall time (its connection is then closed).
    bool send(uint64_t phone, std::span<const uint8_t> frame);
    // Tells the phone why it is not served, then ends the connection.
    void refuse(uint64_t phone, int64_t code, const std::string& why);
    // Ends the connection (its reader then reports it closed).
    void close(uint64_t phone);

private:
    struct Phone {
        std::shared_ptr<platform::hop::HOPTLSChannel> channel; // none until its handshake is done
        std::mutex writing;
    };

    void acceptLoop();
    void serve(uint64_t id, std::shared_ptr<Phone> phone, platform::FileDescriptor socket);
    void readLoop(uint64_t id, const std::shared_ptr<Phone>& phone);
    std::shared_ptr<Phone> find(uint64_t id);
    void forget(uint64_t id);

    Handlers handlers_;
    platform::hop::HOPIdentity identity_;
    platform::FileDescriptor listening_;
    std::mutex mutex_;
    uint64_t nextId_ = 1;
    std::map<uint64_t, std::shared_ptr<Phone>> phones_;
};

} // namespace hopd
