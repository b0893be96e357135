#pragma once

#include "keybag/clients/RDClientPeer.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <string>
#include <sys/types.h>

// The user-switch server's record of one connected process. Belongs to the user-session
// queue, like the server.
namespace lockvaultd {

// What the client last registered as (the last registration wins).
enum RDStakeHolderKind : int {
    kRDUserSwitchStakeHolder = 0,
    kRDCriticalStakeHolder = 1,
    kRDSyncStakeHolder = 2,
    kRDBubblePopStakeHolder = 3,
};

class RDClient {
public:
    static std::shared_ptr<RDClient> clientWithTUBEConnection(std::shared_ptr<RDClientPeer> peer);
    explicit RDClient(std::shared_ptr<RDClientPeer> peer);

    RDClientPeer& peer() const { return *peer_; }
    pid_t pid() const { return peer_->pid(); }
    std::string executablePath() const { return peer_->executablePath(); }
    // The platform's one rule (a boolean true or a number whose boolean value is true); no
    // name: true.
    bool hasEntitlement(const char* name) const;

    // Task lists: a task is known by its "UserSwitchTaskUUID" alone. Removing gives false
    // when the list has no such task.
    static bool removeTask(platform::Array& tasks, const platform::Dictionary& task);

    bool stakeholderIsRegistered = false;
    bool wasToldWillSwitchUser = false; // set by the first switch, never cleared
    bool criticalStakeHolder = false;
    bool bubbleStakeHolder = false;
    bool bubblePopstakeholderIsRegistered = false;
    std::string bootstrapServiceName; // empty: not a sync stakeholder
    int switchStakeHolderKind = kRDUserSwitchStakeHolder;
    platform::Array userSwitchTasks;
    platform::Array userSyncTasks;

private:
    std::shared_ptr<RDClientPeer> peer_;
};

} // namespace lockvaultd
