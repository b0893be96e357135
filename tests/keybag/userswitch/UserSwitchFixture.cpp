#include "tests/keybag/userswitch/UserSwitchFixture.h"

#include "keybag/front/LVDictionaryUtilities.h"
#include "keybag/lifecycle/LVSessionLifecycle.h"
#include "keybag/sessions/LVUserSessionKeys.h"
#include "keybag/userswitch/RDProtocols.h"

#include <algorithm>
#include <utility>

namespace lockvaultd::testing {

platform::Value FakeSwitchPeer::entitlementValue(const std::string& name) const {
    auto it = entitlements.find(name);
    return it == entitlements.end() ? platform::Value() : it->second;
}

void FakeSwitchPeer::record(const std::string& call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
}

void FakeSwitchPeer::willSwitchToUser(const platform::Dictionary&, std::function<void()> reply) {
    record("willSwitchToUser");
    if (!keepWillSwitch)
        return reply();
    std::lock_guard lock(mutex_);
    willSwitchReply_ = std::move(reply);
}

void FakeSwitchPeer::readyToSwitchToUser(const platform::Dictionary&, std::function<void()> reply) {
    record("readyToSwitchToUser");
    if (!keepReady)
        return reply();
    std::lock_guard lock(mutex_);
    readyReply_ = std::move(reply);
}

static bool answer(std::mutex& mutex, std::function<void()>& kept) {
    std::function<void()> reply;
    {
        std::lock_guard lock(mutex);
        reply = std::exchange(kept, nullptr);
    }
    if (reply)
        reply();
    return bool(reply);
}

bool FakeSwitchPeer::answerWillSwitch() {
    return answer(mutex_, willSwitchReply_);
}

bool FakeSwitchPeer::answerReady() {
    return answer(mutex_, readyReply_);
}

std::vector<std::string> FakeSwitchPeer::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

size_t FakeSwitchPeer::count(const std::string& call) const {
    auto all = calls();
    return size_t(std::count(all.begin(), all.end(), call));
}

void UserSwitchFixture::SetUp() {
    SessionTableFixture::SetUp();
    clock_ = platform::Clock::installManual();
    queue_ = platform::dispatch::Queue::serial("com.velbin.test.userswitch");
    startFresh();
}

void UserSwitchFixture::startFresh() {
    if (server_)
        drain();
    lv_reset_user_session_globals();
    switchedTo_.clear();
    switchOpaque_.clear();
    preferencesWritten_.clear();
    foreground_ = addRecord(kLVMobileUID, {{kQLVUserSessionForegroundKey, true}});
    target_ =
        addRecord(503, {{kQLVUserSessionHomeDirKey, std::string("/private/var/users/euser2")}});
    RDServer::Environment env;
    env.queue = queue_;
    env.switchNow = [this](const LVSessionRecord& record,
                           const std::optional<platform::Data>& opaque) {
        switchedTo_.push_back(dict_get_int(*record, kQLVUserSessionIDKey));
        switchOpaque_.push_back(opaque);
        return true;
    };
    env.writePreferences = [this](const std::string& name, const platform::Dictionary& entries) {
        preferencesWritten_.emplace_back(name, entries);
    };
    env.bubbles = &env_.syncBubble;
    server_ = RDServer::create(std::move(env));
    env_.switchToUser = [server = server_](const LVSessionRecord& record) {
        server->switchToUser(record);
    };
}

void UserSwitchFixture::TearDown() {
    drain();
    env_.switchToUser = nullptr;
    server_.reset();
    queue_.reset();
    clock_.reset();
    SessionTableFixture::TearDown();
}

void UserSwitchFixture::drain() {
    // A block may queue another (a reply queues the switch check); a few rounds settle it.
    for (int round = 0; round < 4; ++round)
        queue_->sync([] {});
}

void UserSwitchFixture::advance(std::chrono::seconds by) {
    drain();
    clock_->advance(by);
    drain();
}

UserSwitchFixture::Connected UserSwitchFixture::connect(pid_t pid,
                                                        platform::Dictionary entitlements) {
    auto peer = std::make_shared<FakeSwitchPeer>(pid);
    peer->entitlements = std::move(entitlements);
    auto client = RDClient::clientWithTUBEConnection(peer);
    server_->addClient(client);
    drain();
    return {peer, client};
}

UserSwitchFixture::Connected UserSwitchFixture::connectBubbleDaemon(pid_t pid) {
    auto peer = std::make_shared<FakeSwitchPeer>(pid);
    peer->entitlements = {{kRDFrothdEntitlement, true}};
    auto client = RDClient::clientWithTUBEConnection(peer);
    server_->addBubbleClient(client);
    // It asked for a bubble's services.
    queue_->sync([client] { RDServer::markBubbleStakeHolder(*client); });
    return {peer, client};
}

void UserSwitchFixture::disconnect(const Connected& c) {
    server_->removeClient(c.client);
    drain();
}

int UserSwitchFixture::registerPlain(const Connected& c) {
    int code = -1;
    server_->registerUserSwitchStakeholderForPID(c.client, c.client->pid(),
                                                 [&](int e) { code = e; });
    drain();
    return code;
}

int UserSwitchFixture::addBlockingTask(const Connected& c, const std::string& uuid) {
    int code = -1;
    server_->addUserSwitchBlockingTask(c.client, task(uuid), c.client->pid(),
                                       [&](int e) { code = e; });
    drain();
    return code;
}

int UserSwitchFixture::removeBlockingTask(const Connected& c, const std::string& uuid) {
    int code = -1;
    server_->removeUserSwitchBlockingTask(c.client, task(uuid), c.client->pid(),
                                          [&](int e) { code = e; });
    drain();
    return code;
}

void UserSwitchFixture::startSwitchTo(const LVSessionRecord& record) {
    queue_->sync([&] { server_->switchToUser(record); });
    drain();
}

platform::Dictionary UserSwitchFixture::task(const std::string& uuid) {
    return {{kQLVUserSwitchTaskUUIDKey, uuid}, {kQLVUserSwitchTaskNameKey, "task " + uuid}};
}

platform::Dictionary UserSwitchFixture::allEntitlements() {
    return {{kRDBubblePopEntitlement, true},
            {kRDSyncEntitlement, true},
            {kRDSwitchEntitlement, true},
            {kRDSigninpaneEntitlement, true}};
}

} // namespace lockvaultd::testing
