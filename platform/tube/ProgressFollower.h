#pragma once

#include "platform/foundation/JXProgress.h"

#include <cstdint>
#include <memory>

namespace platform::tube {

class Connection;

// The caller's side of a progress endpoint: a local progress that follows the service's
// counts and cancelled state through long polls, and whose cancel reaches the service.
class ProgressFollower {
public:
    // A token no other call of this process uses.
    static int64_t nextToken();
    // Starts following the progress the service publishes under `token`. The polls stop once
    // it is finished or cancelled, the proxy is gone, or the connection fails.
    static std::shared_ptr<JXProgress> follow(const std::shared_ptr<Connection>& connection,
                                              int64_t token);

private:
    static void poll(std::weak_ptr<Connection> connection, std::weak_ptr<JXProgress> proxy,
                     int64_t token, int64_t afterVersion);
};

} // namespace platform::tube
