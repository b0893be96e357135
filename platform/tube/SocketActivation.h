#pragma once

#include "platform/foundation/FileDescriptor.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace platform::tube {

// Listening sockets handed over by the service manager, by the usual socket-activation
// protocol: LISTEN_PID is this process, LISTEN_FDS sockets start at descriptor 3, and
// LISTEN_FDNAMES names them, colon-separated. Read once, on first use; each socket is taken
// by one listener.
class SocketActivation {
public:
    static constexpr int kFirstFd = 3;

    struct Entry {
        std::string name;
        int fd = -1;
        bool claimedHere = false; // bound by this process, not handed over
    };

    static SocketActivation& shared();

    // The entries the environment describes, for `pid`; empty when they are not for it or
    // are malformed. Names missing from LISTEN_FDNAMES read as "unknown".
    static std::vector<Entry> parse(const char* listenPid, const char* listenFds,
                                    const char* listenFdNames, long pid);

    // The socket for the service, once; none when the manager handed none over or it is no
    // listening Unix socket of `socketType`. `claimedHere` tells a socket this process bound
    // itself (offer) from one the manager handed over.
    std::optional<FileDescriptor> take(const std::string& serviceName, int socketType = SOCK_STREAM,
                                       bool* claimedHere = nullptr);
    // A listening socket the process bound early, before touching what it shares with another
    // instance of itself; the listener made later for that name takes it.
    void offer(std::string serviceName, FileDescriptor socket);
    // Names of the sockets not taken yet, in descriptor order.
    std::vector<std::string> availableNames() const;

private:
    SocketActivation();

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

} // namespace platform::tube
