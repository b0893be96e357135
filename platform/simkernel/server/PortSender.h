#pragma once

#include "platform/dispatch/Queue.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::simkernel {

// Delivers key-store notifications to the ports daemons checked in: connects to the port's
// service name, sends the message bytes and hears whether the port took them.
class PortSender {
public:
    PortSender();

    // `done` runs once, on the sender's queue, with whether the port took the message.
    void send(const std::string& portName, int32_t id, uint32_t word0, uint32_t word1,
              std::function<void(bool)> done);

private:
    std::shared_ptr<dispatch::Queue> queue_;
};

} // namespace platform::simkernel
