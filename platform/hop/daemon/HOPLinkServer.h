#pragma once

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Result.h"
#include "platform/hop/HOPLinkFrame.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace hopd {

// The phone end of the link: a listening socket (the link path under the device root, or
// loopback TCP), a reader thread per phone connection that cuts frames and decodes them, and
// writes. A frame that fails to decode is logged and closes that connection alone.
class HOPLinkServer {
public:
    struct Handlers {
        std::function<void(uint64_t phone, platform::hop::HOPLinkFrame frame)> frame;
        std::function<void(uint64_t phone)> closed;
        // A stream's connection said who it is: the socket is the handler's from now on.
        std::function<void(uint64_t phone, platform::hop::HOPLinkFrame frame,
                           platform::FileDescriptor socket)>
            attached;
    };

    explicit HOPLinkServer(Handlers handlers);
    HOPLinkServer(const HOPLinkServer&) = delete;
    HOPLinkServer& operator=(const HOPLinkServer&) = delete;

    // Binds the link socket at the device path (through its directory, for long roots).
    platform::Status listenAt(const std::string& devicePath);
    // Binds 127.0.0.1:port.
    platform::Status listenTcp(uint16_t port);
    // Starts accepting on a thread of its own.
    void start();

    // Sends one encoded frame; false when the phone is gone.
    bool send(uint64_t phone, const platform::Data& frame);
    // Ends the connection (its reader then reports it closed).
    void close(uint64_t phone);

private:
    struct Phone {
        platform::FileDescriptor socket;
        std::mutex writing;
    };

    void acceptLoop();
    void readLoop(uint64_t id, std::shared_ptr<Phone> phone);
    std::shared_ptr<Phone> find(uint64_t id);

    Handlers handlers_;
    platform::FileDescriptor listening_;
    std::mutex mutex_;
    uint64_t nextId_ = 1;
    std::map<uint64_t, std::shared_ptr<Phone>> phones_;
};

} // namespace hopd
