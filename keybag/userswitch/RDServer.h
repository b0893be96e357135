#pragma once

#include "keybag/clients/RDClient.h"
#include "keybag/syncbubble/LVSyncBubble.h"
#include "keybag/sessions/LVUserSessionTable.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Value.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

// The user-switch server: the stakeholders of the connected processes and the switch itself,
// a negotiated logout that always ends in USRSwitchNow. Its state belongs to the user-session
// queue: every call below enters it asynchronously unless it says otherwise.
namespace lockvaultd {

enum RDSwitchState : int {
    kRDSwitchIdle = 0,
    kRDSwitchLoggingOut = 1, // waiting for the stakeholders
    kRDSwitchSwitching = 2,  // the reboot step has been entered; nothing leads back
};

// How long stakeholders may hold up a logout, and (a second period) how long the critical
// stakeholder may take to say it is ready.
inline constexpr std::chrono::seconds kRDLogoutWatchdog{360};

// 0 for none, else the POSIX code of the error reply.
using RDErrorReply = std::function<void(int code)>;

class RDServer : public std::enable_shared_from_this<RDServer> {
public:
    using SwitchNow = std::function<bool(const LVSessionRecord& record,
                                         const std::optional<platform::Data>& opaque)>;
    using PreferencesWriter =
        std::function<void(const std::string& shortName, const platform::Dictionary& entries)>;
    // Every member is needed: create() stops the process, naming it, when one is missing.
    struct Environment {
        std::shared_ptr<platform::dispatch::Queue> queue; // the user-session queue
        SwitchNow switchNow;                              // the daemon's: USRSwitchNow
        PreferencesWriter writePreferences;               // the daemon's: RDSetUserPreferences
        const LVSyncBubbleEnvironment* bubbles = nullptr; // outlives the server
    };

    static std::shared_ptr<RDServer> create(Environment environment);

    // Connections (the listener's queue; they enter the server's queue).
    void addClient(std::shared_ptr<RDClient> client);
    void addBubbleClient(std::shared_ptr<RDClient> client);
    void removeClient(std::shared_ptr<RDClient> client);
    // The sync-bubble daemon asked for or removed a bubble's services (on the queue).
    static void markBubbleStakeHolder(RDClient& client) { client.bubbleStakeHolder = true; }

    // The protocol; `client` is the record of the calling connection.
    using ClientRef = const std::shared_ptr<RDClient>&;
    void registerUserSwitchStakeholderForPID(ClientRef client, int32_t pid, RDErrorReply reply);
    void registerCriticalUserSwitchStakeholderForPID(ClientRef client, int32_t pid,
                                                     RDErrorReply reply);
    void registerBubblePopStakeholderForPID(ClientRef client, int32_t pid, RDErrorReply reply);
    void registerUserSyncStakeholderForPID(ClientRef client, int32_t pid, const std::string& name,
                                           RDErrorReply reply);
    void unregisterStakeholderForPID(ClientRef client, int32_t pid, uint32_t status);
    void switchToUser(ClientRef client, const platform::Dictionary& request,
                      const std::optional<platform::Data>& context,
                      const std::optional<platform::Dictionary>& preferences, int32_t pid,
                      RDErrorReply reply);
    void switchToLoginUserWithPID(ClientRef client, int32_t pid, RDErrorReply reply);
    void loginComplete();
    void terminateSyncBubbleForPID(ClientRef client, int32_t pid, RDErrorReply reply);
    void resumeSyncBubbleForPID(ClientRef client, int32_t pid, RDErrorReply reply);
    // An empty reply: the form without a completion.
    void addUserSwitchBlockingTask(ClientRef client, const platform::Dictionary& task, int32_t pid,
                                   RDErrorReply reply);
    void removeUserSwitchBlockingTask(ClientRef client, const platform::Dictionary& task,
                                      int32_t pid, RDErrorReply reply);
    void fetchUserSwitchBlockingTaskList(std::function<void(platform::Array)> reply);
    void addUserSyncTask(ClientRef client, const platform::Dictionary& task, int32_t pid,
                         RDErrorReply reply);
    void removeUserSyncTask(ClientRef client, const platform::Dictionary& task, int32_t pid,
                            RDErrorReply reply);

    // On the queue (asserted): the start of every switch (the session lifecycle hands the
    // record here), and what the other parts of the daemon read.
    void switchToUser(const LVSessionRecord& record);
    int switchState() const;
    bool inLogoutProcess() const;
    bool anyBubblePopClients() const;
    platform::Array fetchUserSyncTaskList() const;
    platform::Array fetchUserBlockTaskList() const;
    std::shared_ptr<RDClient> criticalStakeHolder() const;
    std::shared_ptr<RDClient> bubbleStakeHolder() const;
    void broadcastBubbleDidPop();

private:
    explicit RDServer(Environment environment);

    void onQueue(std::function<void()> work);
    void assertOnQueue() const;
    // The session lifecycle hands a prepared switch back through this.
    std::function<void(const LVSessionRecord& record)> handOver();
    bool isCaller(const RDClient& client, int32_t pid, const RDErrorReply& reply) const;
    bool refuseDuringSwitch(const RDErrorReply& reply) const;
    bool admitRegistration(const RDClient& client, int32_t pid, const char* entitlement,
                           const RDErrorReply& reply) const;
    void storeClient(std::shared_ptr<RDClient> client);
    void popBubble();
    void broadcastUserSwitchTaskListDidUpdate();
    void moveAlongWithSwitch(const platform::Dictionary& request,
                             const std::optional<platform::Data>& context,
                             const std::optional<platform::Dictionary>& preferences);
    void setUserPreferences(const platform::Dictionary& request,
                            const platform::Dictionary& preferences);
    void logoutTimeout();
    void checkIfWeShouldSwitchUser();
    void reallySwitchUser();
    void handOverSyncServices();
    void askCriticalStakeHolder(const std::shared_ptr<RDClient>& critical);
    void callUSR();

    Environment env_;
    std::map<pid_t, std::shared_ptr<RDClient>> pidsToClients_;
    LVSessionRecord userToSwitchTo_;
    int switchState_ = kRDSwitchIdle;
    bool usrCalled_ = false;
};

} // namespace lockvaultd
