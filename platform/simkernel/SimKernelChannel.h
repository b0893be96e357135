#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "platform/simkernel/KernelClient.h"

#include <memory>
#include <mutex>
#include <string>

namespace platform::tube {
class Connection;
}

namespace platform::simkernel {

// This process's connection to `simkernel`, made on first use and made again after the
// kernel went away. Any thread may call.
class SimKernelChannel {
public:
    static SimKernelChannel& shared();

    // Sends one request and waits for its reply; an error when the kernel cannot be reached.
    Result<Dictionary> request(Dictionary message);

private:
    SimKernelChannel() = default;
    std::shared_ptr<tube::Connection> connection();
    void drop(const std::shared_ptr<tube::Connection>& connection);

    std::mutex mutex_;
    std::shared_ptr<tube::Connection> connection_;
    std::string root_; // the device root the connection was made under
};

// The reply's integer under key, or fallback.
int64_t replyInt(const Dictionary& reply, const char* key, int64_t fallback);

// A request answered with a driver code: the reply's code (its reply in *reply when given),
// or kDKReturnError when the kernel cannot be reached.
DKReturn requestCode(Dictionary message, Dictionary* reply = nullptr);

} // namespace platform::simkernel
