#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/hop/HOPDevice.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace platform::tube {
class Connection;
}

namespace platform::hop {

// A stream socket to the active phone: hopd has the phone connect a stream of the options'
// HOPOpenSocketOptionStreamNameKey and hands over the connected descriptor, a real socket.
class HOPSocket : public std::enable_shared_from_this<HOPSocket> {
public:
    using Completion = std::function<void(const std::optional<Error>& error)>;

    // initSocketWithDevice:options:completionHandler:queue: the completion runs once on
    // `queue`: with no error once socket() is connected, else with the error (a time-out
    // after HOPOpenSocketOptionClientTimeoutKey seconds).
    static std::shared_ptr<HOPSocket> initSocketWithDevice(const HOPDevice& device,
                                                           const Dictionary& options,
                                                           Completion completion,
                                                           std::shared_ptr<dispatch::Queue> queue);
    ~HOPSocket();

    // The connected descriptor; -1 before the completion, after an error or close().
    int socket() const;
    void close();

private:
    HOPSocket() = default;
    void opened(std::optional<FileDescriptor> socket, const std::optional<Error>& error,
                Completion completion, const std::shared_ptr<dispatch::Queue>& queue);

    std::shared_ptr<tube::Connection> connection_;
    mutable std::mutex mutex_;
    FileDescriptor socket_;
    bool closed_ = false;
};

} // namespace platform::hop
