#pragma once

#include "keybag/clients/RDClientPeer.h"

#include <memory>

namespace platform::tube {
class Connection;
class Peer;
} // namespace platform::tube

namespace lockvaultd {

// A user-switch client over its local-service connection: the kernel's and the signature's
// word on who it is, and calls of the clients' protocol through a typed proxy (a failed call
// is logged).
class RDConnectionPeer : public RDClientPeer {
public:
    explicit RDConnectionPeer(const std::shared_ptr<platform::tube::Connection>& connection);

    pid_t pid() const override { return pid_; }
    std::string executablePath() const override { return executablePath_; }
    platform::Value entitlementValue(const std::string& name) const override;

    void willSwitchToUser(const platform::Dictionary& record, std::function<void()> reply) override;
    void readyToSwitchToUser(const platform::Dictionary& record,
                             std::function<void()> reply) override;
    void userSwitchTaskListDidUpdate() override;
    void bubbleDidPop() override;
    void bubbleShouldPop() override;

private:
    // The connection keeps itself alive while it is valid.
    std::weak_ptr<platform::tube::Connection> connection_;
    std::shared_ptr<const platform::tube::Peer> peer_;
    pid_t pid_ = 0;
    std::string executablePath_;
};

} // namespace lockvaultd
