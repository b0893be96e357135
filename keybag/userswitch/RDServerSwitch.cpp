// The switch itself: requests, the logout with its watchdog, and the hand-over to USRSwitchNow.
#include "keybag/front/LVDictionaryUtilities.h"
#include "keybag/front/LVHostFlags.h"
#include "keybag/front/LVLog.h"
#include "keybag/lifecycle/LVSessionLifecycle.h"
#include "keybag/lifecycle/LVUserSwitchNow.h"
#include "keybag/sessions/LVUserSessionKeys.h"
#include "keybag/syncbubble/LVSyncBag.h"
#include "keybag/syncbubble/LVSyncBubble.h"
#include "keybag/userswitch/RDPreferences.h"
#include "keybag/userswitch/RDProtocols.h"
#include "keybag/userswitch/RDServer.h"

#include <cerrno>

namespace lockvaultd {

namespace {

// The record's opaque switch data, taken out of it.
std::optional<platform::Data> takeOpaqueData(const LVSessionRecord& record) {
    // A missing record has no switch data; callUSR then logs a size of 0 and passes nullopt on.
    if (!record)
        return std::nullopt;
    // The blob points into the dictionary, so it is copied before the erase below ends its life.
    // The record is held by pointer, so whoever else holds the same record sees the entry
    // disappear too.
    std::optional<platform::Data> data;
    if (const platform::Data* blob = dict_get_data(*record, kLVUserSwitchTaskOpqueDataKey))
        data = *blob;
    record->erase(kLVUserSwitchTaskOpqueDataKey);
    return data;
}

void answer(const RDErrorReply& reply, int code) {
    if (reply)
        reply(code);
}

// Clients get a snapshot by value, so a later change to the shared record, such as callUSR taking
// the switch data out, does not reach a message already built. A null record becomes an empty
// dictionary.
platform::Dictionary recordCopy(const LVSessionRecord& record) {
    return record ? *record : platform::Dictionary{};
}

} // namespace

// Requests.

void RDServer::switchToUser(ClientRef client, const platform::Dictionary& request,
                            const std::optional<platform::Data>& context,
                            const std::optional<platform::Dictionary>& preferences, int32_t pid,
                            RDErrorReply reply) {
    // The block holds copies of the arguments and a shared pointer to the server, so it stays
    // valid if it runs after this call has returned and the caller's references are gone.
    onQueue([self = shared_from_this(), client, request, context, preferences, pid, reply] {
        const char* name = "switchToUser";
        lockvaultd_log(name, "in SwitchtoUser");
        if (!self->isCaller(*client, pid, reply))
            return;
        int error = client->hasEntitlement(kRDSwitchEntitlement) ? 0 : EPERM;
        // The busy check comes second and overwrites the entitlement result: a caller without the
        // entitlement gets EPERM while the server is idle and EBUSY while a switch is under way.
        if (self->switchState_ != kRDSwitchIdle) {
            lockvaultd_log(name, "Already in SwitchtoUser, ignore current one");
            error = EBUSY;
        }
        // Asking for the user already in front is answered 0 before error is looked at, and no
        // switch starts. A request without an ID skips this test and goes by error alone.
        auto uid = platform::get<int64_t>(request, kQLVUserSessionIDKey);
        if (uid && *uid == findCurrentForegroundID())
            return answer(reply, 0);
        // The reply goes out before the switch starts, so 0 means that the request was accepted,
        // not that the user has changed.
        answer(reply, error);
        if (error)
            return;
        self->moveAlongWithSwitch(request, context, preferences);
    });
}

// Preferences are written before the switch begins. A failure there is only logged, and the switch
// goes on without them.
void RDServer::moveAlongWithSwitch(const platform::Dictionary& request,
                                   const std::optional<platform::Data>& context,
                                   const std::optional<platform::Dictionary>& preferences) {
    if (preferences) {
        lockvaultd_log("switchToUser", "Need to set user preferences");
        setUserPreferences(request, *preferences);
    }
    lockvaultd_log("switchToUser", "Moving Along with SwitchtoUser");
    switchToUserSessionNoUID(*env_.bubbles, handOver(), request, context);
}

// Writes what survives the filter under the user's short name. Both early returns report to the
// log alone, so moveAlongWithSwitch cannot tell them from success.
void RDServer::setUserPreferences(const platform::Dictionary& request,
                                  const platform::Dictionary& preferences) {
    const char* name = "switchToUser";
    platform::Dictionary allowed = filterWhitelistedPreferences(preferences);
    if (allowed.empty())
        return lockvaultd_log(name,
                              "None of the preferences were allowed. Not setting preferences.");
    std::optional<std::string> shortName = shortNameForUser(request);
    if (!shortName)
        return lockvaultd_log(name, "Could not get name for user. Not setting preferences.");
    env_.writePreferences(*shortName, allowed);
}

// Makes the same checks in the same order as switchToUser, but with its own entitlement and the
// login window as the fixed target, so there is no request or preference to pass on.
void RDServer::switchToLoginUserWithPID(ClientRef client, int32_t pid, RDErrorReply reply) {
    onQueue([self = shared_from_this(), client, pid, reply] {
        const char* name = "switchToLoginUserWithPID";
        lockvaultd_log(name, "in SwitchtoLoginUser");
        if (!self->isCaller(*client, pid, reply))
            return;
        int error = client->hasEntitlement(kRDSigninpaneEntitlement) ? 0 : EPERM;
        if (self->switchState_ != kRDSwitchIdle)
            error = EBUSY;
        if (findCurrentForegroundID() == kLVLoginWindowUID)
            return answer(reply, 0);
        answer(reply, error);
        if (error)
            return;
        lockvaultd_log(name, "Moving Along with SwitchtoUser");
        switchToLoginUISession(*self->env_.bubbles, self->handOver());
    });
}

// The logout.

void RDServer::switchToUser(const LVSessionRecord& record) {
    // The state, the stored record and the client map are used here without a lock, so this must
    // run on the queue.
    assertOnQueue();
    const char* name = "switchToUser";
    // The keybag service can start a switch too; one under way is never restarted.
    if (switchState_ != kRDSwitchIdle)
        return lockvaultd_log(name, "Already in SwitchtoUser, ignore current one");
    // The record is kept because the readiness message and callUSR need it after this call has
    // returned. Leaving the idle state is what makes later requests answer EBUSY.
    userToSwitchTo_ = record;
    switchState_ = kRDSwitchLoggingOut;
    lockvaultd_log(name, "in SwitchtoUser Internal");
    // With no clients there is nobody to wait for, so the hand-over happens at once. The rest then
    // has no effect: the loop is empty, the last test sees the switching state, and so does the
    // watchdog when it fires.
    if (pidsToClients_.empty()) {
        switchState_ = kRDSwitchSwitching;
        callUSR();
    }
    // Armed before any client is told, so a client that never answers is waited for no longer than
    // one watchdog period.
    env_.queue->after(kRDLogoutWatchdog, [self = shared_from_this()] { self->logoutTimeout(); });
    bool toldAnyone = false;
    for (auto& [pid, client] : pidsToClients_) {
        // checkIfWeShouldSwitchUser does not wait for unregistered clients either. The two tests
        // have to agree, or the check would wait for a flag that no message sets.
        if (!client->stakeholderIsRegistered)
            continue;
        toldAnyone = true;
        // The pending answer holds the client weakly, so it does not keep a departed one alive. If
        // the client is gone no flag is set, but the check still runs, since the others may all be
        // ready.
        std::weak_ptr<RDClient> weakClient = client;
        client->peer().willSwitchToUser(
            recordCopy(record), [self = shared_from_this(), weakClient, pid = pid] {
                // The flag belongs to the queue, like the rest of the record.
                self->onQueue([self, weakClient, pid] {
                    if (auto told = weakClient.lock())
                        told->wasToldWillSwitchUser = true;
                    lockvaultd_log("switchToUser",
                                   "willSwitchToUser:client: Set wasToldWillSwitchUser: Pid:%d",
                                   int(pid));
                    lockvaultd_log("switchToUser", "switchToUser: willswitch completion handler -> "
                                                   "_checkIfWeShouldSwitchUser");
                    self->checkIfWeShouldSwitchUser();
                });
            });
    }
    // Connected processes that never registered hold nothing up; without anyone to answer,
    // nothing else would look again before the watchdog.
    if (!toldAnyone && switchState_ == kRDSwitchLoggingOut)
        onQueue([self = shared_from_this()] { self->checkIfWeShouldSwitchUser(); });
}

// Forces the switch even if clients still hold it. When the last holder let go in time,
// reallySwitchUser has already set the switching state and the timer has nothing left to do.
void RDServer::logoutTimeout() {
    if (switchState_ == kRDSwitchSwitching)
        return lockvaultd_log("switchToUser",
                              "LOGOUT TIMEOUT, ignore already in _reallySwitchUser");
    lockvaultd_log("switchToUser", "LOGOUT TIMEOUT, forcing _reallySwitchUser");
    reallySwitchUser();
}

void RDServer::checkIfWeShouldSwitchUser() {
    const char* name = "_checkIfWeShouldSwitchUser";
    lockvaultd_log(name, "IN _checkIfWeShouldSwitchUser");
    // Answers can arrive after the watchdog has forced the switch; without this test they would
    // run reallySwitchUser a second time.
    if (switchState_ != kRDSwitchLoggingOut)
        return lockvaultd_log(name,
                              "_checkIfWeShouldSwitchUser returns as device not in userswitch yet");
    for (const auto& [pid, client] : pidsToClients_) {
        // A registered client holds the switch until it has been told and has no switch tasks
        // left. Told with one task: true && (true || false), so it holds. Told with none: true &&
        // (false || false), so it lets go. One not yet told holds even without tasks.
        bool hasTasks = !client->userSwitchTasks.empty();
        bool holds =
            client->stakeholderIsRegistered && (hasTasks || !client->wasToldWillSwitchUser);
        const char* format = holds ? "Client(stakeholderIsRegistered:%d) was told will switch:%d, "
                                     "has tasks: %d with pid(%d,%s)"
                                   : "!!Client(stakeholderIsRegistered:%d) was told will "
                                     "switch:%d, has tasks: %d with pid(%d,%s)";
        lockvaultd_log(name, format, int(client->stakeholderIsRegistered),
                       int(client->wasToldWillSwitchUser), int(hasTasks), int(pid),
                       client->executablePath());
        if (holds)
            return;
    }
    lockvaultd_log(name, "_checkIfWeShouldSwitchUser should switch");
    reallySwitchUser();
}

void RDServer::reallySwitchUser() {
    const char* name = "_reallySwitchUser";
    lockvaultd_log(name, "in _reallySwitchUser");
    // Set first, so that a late answer or the watchdog finds the switch already moving and leaves
    // it alone.
    switchState_ = kRDSwitchSwitching;
    if (get_multiuser_current_uid() == kLVLoginWindowUID) {
        lockvaultd_log(
            name, "LoginUI should not have any sync bubble content, remove if any is left out..");
        clearSessionSyncState(findUsersessionByUID(kLVLoginWindowUID), kLVLoginWindowUID);
    } else {
        handOverSyncServices();
    }
    auto critical = criticalStakeHolder();
    if (critical) {
        lockvaultd_log(name, "Have A critical Client, and %d",
                       int(critical->stakeholderIsRegistered));
        // A registered critical client decides when callUSR runs, through its answer or the
        // timeout in askCriticalStakeHolder, hence the return. One that is present but not
        // registered is logged and not asked.
        if (critical->stakeholderIsRegistered)
            return askCriticalStakeHolder(critical);
    } else {
        lockvaultd_log(name, "No critical Client");
    }
    lockvaultd_log(name, "NO Critical Stake holder, USR anyway");
    callUSR();
}

void RDServer::handOverSyncServices() {
    const char* name = "_reallySwitchUser";
    lockvaultd_log(name, "ENUMERATING SYNCTASKS");
    for (const auto& [pid, client] : pidsToClients_) {
        const std::string& service = client->bootstrapServiceName;
        // A named service is registered with the bubble when its client has sync tasks and
        // unregistered when it has none. A client without a service name is left out of both.
        if (!service.empty() && !client->userSyncTasks.empty()) {
            lockvaultd_log(name, "Registering Bubble bootstrap service %@, with tasks %@",
                           platform::Value(service), platform::Value(client->userSyncTasks));
            RegisterSyncService(service);
        } else if (!service.empty()) {
            lockvaultd_log(name, "Unregistering from Bubble bootstrap service %@",
                           platform::Value(service));
            UnRegisterSyncService(service);
        }
        // Nothing stops the switch at this point: tasks still pending, as after a logout timeout,
        // are logged and no more.
        if (client->stakeholderIsRegistered && !client->userSwitchTasks.empty() &&
            client->wasToldWillSwitchUser)
            lockvaultd_log(name, "PENDING BLOCKING SWITCH TASK AT SWITCH(Pid:%d):%s", int(pid),
                           client->executablePath());
    }
    attemptSyncBagRemoval();
    UpdateFinalSyncServiceKeychain();
}

// The readiness answer may never come: after a second watchdog period the switch goes on.
void RDServer::askCriticalStakeHolder(const std::shared_ptr<RDClient>& critical) {
    lockvaultd_log("_reallySwitchUser", "Calling readyToSwitchToUser");
    // The answer is moved to the queue because callUSR tests and sets usrCalled_ without a lock.
    // If the timeout came first, a late answer ends at that flag.
    critical->peer().readyToSwitchToUser(recordCopy(userToSwitchTo_), [self = shared_from_this()] {
        self->onQueue([self] {
            lockvaultd_log("_reallySwitchUser", "In readyToSwitchToUser-CompletionHandler");
            self->callUSR();
        });
    });
    env_.queue->after(kRDLogoutWatchdog, [self = shared_from_this()] {
        if (self->usrCalled_)
            return;
        lockvaultd_log("_reallySwitchUser", "readyToSwitchToUser TIMEOUT, calling USR anyway");
        self->callUSR();
    });
}

// Several paths lead here: no clients at all, no critical client to ask, the readiness answer and
// its timeout. The flag lets the first through and turns later calls into no-ops, so the hand-over
// happens once.
void RDServer::callUSR() {
    if (usrCalled_)
        return;
    usrCalled_ = true;
    // Taken out before the hand-over, so switchNow receives the data as its own argument and a
    // record that no longer contains it.
    std::optional<platform::Data> opaque = takeOpaqueData(userToSwitchTo_);
    lockvaultd_log("switchToUser", "switchToUser: with BLOB of size %ld",
                   long(opaque ? opaque->size() : 0));
    lockvaultd_log("switchToUser", "calling USR");
    env_.switchNow(userToSwitchTo_, opaque);
}

} // namespace lockvaultd
