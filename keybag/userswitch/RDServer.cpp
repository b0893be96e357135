// The user-switch server's clients, registrations and tasks.
#include "keybag/userswitch/RDServer.h"

#include "keybag/front/LVLog.h"
#include "keybag/lifecycle/LVSessionLifecycle.h"
#include "keybag/syncbubble/LVSyncBubble.h"
#include "keybag/userswitch/RDProtocols.h"

#include <cerrno>
#include <cstdlib>

namespace lockvaultd {

namespace {

constexpr int kRDNotPermitted = EPERM; // 1
constexpr int kRDBusy = EBUSY;         // 16

void answer(const RDErrorReply& reply, int code) {
    if (reply)
        reply(code);
}

platform::Value taskValue(const platform::Dictionary& task) {
    return platform::Value(task);
}

void requireCollaborator(bool present, const char* name) {
    if (present)
        return;
    lockvaultd_log("RDServer", "no %s in the server's environment", name);
    std::abort();
}

} // namespace

std::shared_ptr<RDServer> RDServer::create(Environment environment) {
    requireCollaborator(environment.queue != nullptr, "queue");
    requireCollaborator(bool(environment.switchNow), "switchNow");
    requireCollaborator(bool(environment.writePreferences), "writePreferences");
    requireCollaborator(environment.bubbles != nullptr, "bubbles");
    return std::shared_ptr<RDServer>(new RDServer(std::move(environment)));
}

RDServer::RDServer(Environment environment) : env_(std::move(environment)) {}

void RDServer::onQueue(std::function<void()> work) {
    env_.queue->async(std::move(work));
}

void RDServer::assertOnQueue() const {
    platform::dispatch::assertOnQueue(env_.queue);
}

int RDServer::switchState() const {
    assertOnQueue();
    return switchState_;
}

bool RDServer::inLogoutProcess() const {
    assertOnQueue();
    return switchState_ != kRDSwitchIdle;
}

std::function<void(const LVSessionRecord& record)> RDServer::handOver() {
    return [weak = weak_from_this()](const LVSessionRecord& record) {
        if (auto self = weak.lock())
            self->switchToUser(record);
    };
}

bool RDServer::isCaller(const RDClient& client, int32_t pid, const RDErrorReply& reply) const {
    if (pid == client.pid())
        return true;
    lockvaultd_log("RDServer", "pid %d is not the caller's (%d), refused", pid, int(client.pid()));
    answer(reply, kRDNotPermitted);
    return false;
}

// The caller's own pid, the entitlement, and no switch under way; else answered here.
bool RDServer::admitRegistration(const RDClient& client, int32_t pid, const char* entitlement,
                                 const RDErrorReply& reply) const {
    if (!isCaller(client, pid, reply))
        return false;
    if (!client.hasEntitlement(entitlement)) {
        answer(reply, kRDNotPermitted);
        return false;
    }
    return !refuseDuringSwitch(reply);
}

bool RDServer::refuseDuringSwitch(const RDErrorReply& reply) const {
    if (switchState_ == kRDSwitchIdle)
        return false;
    answer(reply, kRDBusy);
    return true;
}

// Connections.

void RDServer::storeClient(std::shared_ptr<RDClient> client) {
    pid_t pid = client->pid();
    if (pidsToClients_.count(pid)) {
        lockvaultd_log("addClient", "We already have a client for pid: %d", int(pid));
        return;
    }
    pidsToClients_[pid] = std::move(client);
}

void RDServer::addClient(std::shared_ptr<RDClient> client) {
    onQueue([self = shared_from_this(), client] { self->storeClient(client); });
}

void RDServer::addBubbleClient(std::shared_ptr<RDClient> client) {
    onQueue([self = shared_from_this(), client] { self->storeClient(client); });
}

void RDServer::removeClient(std::shared_ptr<RDClient> client) {
    onQueue([self = shared_from_this(), client] {
        auto it = self->pidsToClients_.find(client->pid());
        // A second connection of the same pid was never stored; its end leaves the first.
        if (it == self->pidsToClients_.end() || it->second != client)
            return;
        self->pidsToClients_.erase(it);
        if (self->switchState_ == kRDSwitchLoggingOut)
            self->checkIfWeShouldSwitchUser();
    });
}

// Registrations.

void RDServer::registerUserSwitchStakeholderForPID(ClientRef client, int32_t pid,
                                                   RDErrorReply reply) {
    onQueue([self = shared_from_this(), client, pid, reply] {
        const char* name = "registerUserSwitchStakeholderForPID";
        lockvaultd_log(name, "UserSwitch Stake Holder Registration for pid:(%d,%s)", pid,
                       client->executablePath());
        if (!self->isCaller(*client, pid, reply) || self->refuseDuringSwitch(reply))
            return;
        answer(reply, 0);
        client->stakeholderIsRegistered = true;
        client->switchStakeHolderKind = kRDUserSwitchStakeHolder;
        lockvaultd_log(name, "UserSwitch Stake Holder registration(pid:%d) - DONE", pid);
    });
}

void RDServer::registerCriticalUserSwitchStakeholderForPID(ClientRef client, int32_t pid,
                                                           RDErrorReply reply) {
    onQueue([self = shared_from_this(), client, pid, reply] {
        const char* name = "registerCriticalUserSwitchStakeholderForPID";
        lockvaultd_log(name, "Critical User Switch Stake Holder registration for pid:(%d,%s)", pid,
                       client->executablePath());
        if (!self->isCaller(*client, pid, reply) || self->refuseDuringSwitch(reply))
            return;
        client->criticalStakeHolder = true;
        client->switchStakeHolderKind = kRDCriticalStakeHolder;
        answer(reply, 0);
        client->stakeholderIsRegistered = true;
        lockvaultd_log(name, "Critical UserSwitch Stake Holder registration(pid:%d)-DONE", pid);
    });
}

void RDServer::registerBubblePopStakeholderForPID(ClientRef client, int32_t pid,
                                                  RDErrorReply reply) {
    onQueue([self = shared_from_this(), client, pid, reply] {
        const char* name = "registerBubblePopStakeholderForPID";
        lockvaultd_log(name, "BubblePop Stake Holder registration started for pid:(%d,%s)", pid,
                       client->executablePath());
        if (!self->admitRegistration(*client, pid, kRDBubblePopEntitlement, reply))
            return;
        answer(reply, 0);
        client->stakeholderIsRegistered = true;
        client->bubblePopstakeholderIsRegistered = true;
        client->switchStakeHolderKind = kRDBubblePopStakeHolder;
        lockvaultd_log(name, "BubblePop Stake Holder registration(pid:%d)", pid);
        self->popBubble();
    });
}

void RDServer::registerUserSyncStakeholderForPID(ClientRef client, int32_t pid,
                                                 const std::string& service, RDErrorReply reply) {
    onQueue([self = shared_from_this(), client, pid, service, reply] {
        const char* name = "registerUserSyncStakeholderForPID";
        lockvaultd_log(name, "Registering Sync Stake Holder(pid:%d,%s):bootstrap-service is %@",
                       pid, client->executablePath(), platform::Value(service));
        if (!self->admitRegistration(*client, pid, kRDSyncEntitlement, reply))
            return;
        client->bootstrapServiceName = service;
        RegisterSyncService(service);
        client->stakeholderIsRegistered = true;
        client->switchStakeHolderKind = kRDSyncStakeHolder;
        lockvaultd_log(name, "Sync Stake Holder registration done(pid:%d)", pid);
        answer(reply, 0);
    });
}

void RDServer::unregisterStakeholderForPID(ClientRef client, int32_t pid, uint32_t status) {
    onQueue([self = shared_from_this(), client, pid, status] {
        const char* name = "unregisterStakeholderForPID";
        lockvaultd_log(name, "Unregister Stakeholder (Pid:%d,%s)", pid, client->executablePath());
        if (!self->isCaller(*client, pid, {}))
            return;
        if (!client->bootstrapServiceName.empty()) {
            lockvaultd_log(name, "Unregister Sync Stake holder");
            if (status == 0 || status == 2) {
                UnRegisterSyncService(client->bootstrapServiceName);
            } else {
                lockvaultd_log(name, "Unregister  Switch Stake holder");
                RegisterSyncService(client->bootstrapServiceName);
                platform::Array tasks = self->fetchUserSyncTaskList();
                if (!tasks.empty())
                    setForegroundSyncTasks(tasks);
            }
        }
        if (client->bubblePopstakeholderIsRegistered)
            startAutoLoadSyncBubbleSessions(*self->env_.bubbles);
        client->stakeholderIsRegistered = false;
        lockvaultd_log(name,
                       "checking if we need to switch(unregister)-> _checkIfWeShouldSwitchUser..");
        self->checkIfWeShouldSwitchUser();
        lockvaultd_log(name, "Unregister Stakeholder(pid:%d)-DONE", pid);
    });
}

void RDServer::loginComplete() {
    onQueue([self = shared_from_this()] {
        if (self->switchState_ != kRDSwitchIdle)
            return lockvaultd_log("loginComplete", "Already in SwitchtoUser, ignore current one");
        recordLoginCompleteTime();
    });
}

// Sync bubbles.

void RDServer::terminateSyncBubbleForPID(ClientRef client, int32_t pid, RDErrorReply reply) {
    onQueue([self = shared_from_this(), client, pid, reply] {
        const char* name = "terminateSyncBubbleForPID";
        lockvaultd_log(name, "Terminate sync bubble started for pid:(%d,%s)", pid,
                       client->executablePath());
        if (!self->admitRegistration(*client, pid, kRDBubblePopEntitlement, reply))
            return;
        answer(reply, 0);
        client->bubblePopstakeholderIsRegistered = true;
        client->switchStakeHolderKind = kRDBubblePopStakeHolder;
        lockvaultd_log(name, "Terminate sync bubble(pid:%d)", pid);
        self->popBubble();
    });
}

void RDServer::resumeSyncBubbleForPID(ClientRef client, int32_t pid, RDErrorReply reply) {
    onQueue([self = shared_from_this(), client, pid, reply] {
        lockvaultd_log("resumeSyncBubbleForPID", "Resume sync (Pid:%d,%s)", pid,
                       client->executablePath());
        if (!self->isCaller(*client, pid, reply))
            return;
        client->bubblePopstakeholderIsRegistered = false;
        startAutoLoadSyncBubbleSessions(*self->env_.bubbles);
        answer(reply, 0);
    });
}

void RDServer::popBubble() {
    if (auto holder = bubbleStakeHolder())
        return holder->peer().bubbleShouldPop();
    broadcastBubbleDidPop();
}

void RDServer::broadcastBubbleDidPop() {
    assertOnQueue();
    for (auto& [pid, client] : pidsToClients_) {
        if (client->bubblePopstakeholderIsRegistered)
            client->peer().bubbleDidPop();
    }
}

bool RDServer::anyBubblePopClients() const {
    assertOnQueue();
    for (const auto& [pid, client] : pidsToClients_) {
        if (client->bubblePopstakeholderIsRegistered)
            return true;
    }
    return false;
}

// Tasks.

void RDServer::broadcastUserSwitchTaskListDidUpdate() {
    for (auto& [pid, client] : pidsToClients_) {
        if (client->stakeholderIsRegistered && client->criticalStakeHolder)
            client->peer().userSwitchTaskListDidUpdate();
    }
}

void RDServer::addUserSwitchBlockingTask(ClientRef client, const platform::Dictionary& task,
                                         int32_t pid, RDErrorReply reply) {
    onQueue([self = shared_from_this(), client, task, pid, reply] {
        const char* name = "addUserSwitchBlockingTask";
        if (!self->isCaller(*client, pid, reply))
            return;
        std::string path = client->executablePath();
        lockvaultd_log(name, "Adding BlockSwitchTask(pid:%d,%s) %@", pid, path, taskValue(task));
        client->userSwitchTasks.push_back(taskValue(task));
        self->broadcastUserSwitchTaskListDidUpdate();
        lockvaultd_log(name, "Adding BlockSwitchTask(pid:%d,%s) DONE", pid, path);
        answer(reply, 0);
    });
}

void RDServer::removeUserSwitchBlockingTask(ClientRef client, const platform::Dictionary& task,
                                            int32_t pid, RDErrorReply reply) {
    onQueue([self = shared_from_this(), client, task, pid, reply] {
        const char* name = "removeUserSwitchBlockingTask";
        if (!self->isCaller(*client, pid, reply))
            return;
        std::string path = client->executablePath();
        lockvaultd_log(name, "Removing BlockSwitchTask(pid:%d,%s) %@", pid, path, taskValue(task));
        if (!RDClient::removeTask(client->userSwitchTasks, task)) {
            lockvaultd_log(name, "Client %@ does not have user switch task %@",
                           platform::Value(path), taskValue(task));
            return answer(reply, 0);
        }
        self->broadcastUserSwitchTaskListDidUpdate();
        lockvaultd_log(name, "remove BlockSwitch Task checking -> _checkIfWeShouldSwitchUser");
        self->checkIfWeShouldSwitchUser();
        lockvaultd_log(name, "Removed switch task(pid:%d, %s)", pid, path);
        answer(reply, 0);
    });
}

void RDServer::fetchUserSwitchBlockingTaskList(std::function<void(platform::Array)> reply) {
    onQueue([self = shared_from_this(), reply] { reply(self->fetchUserBlockTaskList()); });
}

void RDServer::addUserSyncTask(ClientRef client, const platform::Dictionary& task, int32_t pid,
                               RDErrorReply reply) {
    onQueue([self = shared_from_this(), client, task, pid, reply] {
        const char* name = "addUserSyncTask";
        if (!self->isCaller(*client, pid, reply))
            return;
        if (!client->bootstrapServiceName.empty()) {
            lockvaultd_log(name, "Adding Sync Task(pid:%d,%s) %@", pid, client->executablePath(),
                           taskValue(task));
            client->userSyncTasks.push_back(taskValue(task));
            if (client->userSyncTasks.size() == 1) {
                lockvaultd_log(
                    name, "Adding bootstrap service for bubble due to arrival of first sync tasks");
                RegisterSyncService(client->bootstrapServiceName);
            }
        }
        answer(reply, 0);
    });
}

void RDServer::removeUserSyncTask(ClientRef client, const platform::Dictionary& task, int32_t pid,
                                  RDErrorReply reply) {
    onQueue([self = shared_from_this(), client, task, pid, reply] {
        const char* name = "removeUserSyncTask";
        if (!self->isCaller(*client, pid, reply))
            return;
        std::string path = client->executablePath();
        lockvaultd_log(name, "Removing Sync Task(pid:%d,%s) %@", pid, path, taskValue(task));
        if (!RDClient::removeTask(client->userSyncTasks, task)) {
            lockvaultd_log(name, "Client %@ does not have user sync task %@", platform::Value(path),
                           taskValue(task));
        } else if (client->userSyncTasks.empty() && !client->bootstrapServiceName.empty()) {
            lockvaultd_log(name, "Removing bootstrap service for bubble as no pending sync tasks");
            UnRegisterSyncService(client->bootstrapServiceName);
        }
        answer(reply, 0);
    });
}

static platform::Array allTasks(const std::map<pid_t, std::shared_ptr<RDClient>>& clients,
                                platform::Array RDClient::*list) {
    platform::Array out;
    for (const auto& [pid, client] : clients)
        out.insert(out.end(), ((*client).*list).begin(), ((*client).*list).end());
    return out;
}

platform::Array RDServer::fetchUserSyncTaskList() const {
    assertOnQueue();
    return allTasks(pidsToClients_, &RDClient::userSyncTasks);
}

platform::Array RDServer::fetchUserBlockTaskList() const {
    assertOnQueue();
    return allTasks(pidsToClients_, &RDClient::userSwitchTasks);
}

std::shared_ptr<RDClient> RDServer::criticalStakeHolder() const {
    assertOnQueue();
    for (const auto& [pid, client] : pidsToClients_) {
        if (client->criticalStakeHolder)
            return client;
    }
    return nullptr;
}

std::shared_ptr<RDClient> RDServer::bubbleStakeHolder() const {
    assertOnQueue();
    for (const auto& [pid, client] : pidsToClients_) {
        if (client->bubbleStakeHolder)
            return client;
    }
    return nullptr;
}

} // namespace lockvaultd
