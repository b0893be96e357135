/*
 * Keeps two first-unlock answers in step between the devices. The phone's answer starts from the
 * stored defaults and is replaced by each state message that arrives; the first such message ends
 * the requests. The watch's own answer comes from the keybag and goes out on request, or again
 * after an unlock the phone has not acknowledged. Timers and the keybag notification hold the
 * manager weakly, so one that fires after the manager is gone does nothing.
 */
#include "connectivity/daemon/TQDFirstUnlockManager.h"

#include "connectivity/daemon/TQDDaemonLog.h"
#include "connectivity/monitor/TQDQueue.h"
#include "platform/dispatch/Queue.h"
#include "platform/keybagclient/KeybagClient.h"
#include "platform/log/Format.h"
#include "platform/notify/Notify.h"
#include "platform/prefs/UserDefaults.h"

#include <span>

namespace connectivity {

namespace {

const char* yesNo(bool b) { return b ? "YES" : "NO"; }

// A message that does not parse counts as one with every field absent.
template <class M> M parsed(const platform::Data& bytes) {
    auto message = M::initWithData(std::span<const uint8_t>(bytes));
    return message ? *message : M();
}

} // namespace

TQDFirstUnlockManager::Platform TQDFirstUnlockManager::Platform::standard() {
    // Both lambdas share this one defaults object, which lives as long as a copy of either of
    // them.
    auto defaults = std::make_shared<platform::prefs::UserDefaults>(platform::prefs::UserDefaults::standardUserDefaults());
    Platform p;
    p.read = [defaults](const std::string& key) { return defaults->objectForKey(key); };
    p.write = [defaults](const std::string& key, const platform::Value& value) {
        if (value.isNull())
            defaults->removeObjectForKey(key);
        else
            defaults->setObject(value, key);
        defaults->synchronize();
    };
    p.unlockedSinceBoot = [] { return QLVDeviceUnlockedSinceBoot(); };
    p.watchFirstUnlock = [](std::function<void()> handler) {
        // The token is not kept, so nothing here can cancel the registration, and a handler must
        // cope with its manager being gone.
        int token = 0;
        if (notify_register_dispatch(platform::keybagclient::kLockvaultFirstUnlockNotifyToken, &token,
                                     tqdQueue(), [handler](int) { handler(); }) != NOTIFY_STATUS_OK)
            daemonLog().error("could not register for the first unlock notification");
    };
    return p;
}

std::shared_ptr<TQDFirstUnlockManager> TQDFirstUnlockManager::create(TQDSystemMonitor& monitor,
                                                                     TQDFirstUnlockSender& sender, Platform platform) {
    // Setup runs after construction because weak_from_this and shared_from_this need a shared_ptr
    // that already owns the object. Called from the constructor, weak_from_this would be empty and
    // the delayed request would never go.
    std::shared_ptr<TQDFirstUnlockManager> manager(new TQDFirstUnlockManager(monitor, sender, std::move(platform)));
    manager->initializeRemoteFirstUnlockState();
    manager->subscribeToAllNotifications();
    return manager;
}

TQDFirstUnlockManager::TQDFirstUnlockManager(TQDSystemMonitor& monitor, TQDFirstUnlockSender& sender, Platform platform)
    : monitor_(monitor), sender_(sender), platform_(std::move(platform)) {}

void TQDFirstUnlockManager::initializeRemoteFirstUnlockState() {
    const platform::Value stored = platform_.read(kTQDRemoteFirstUnlockStateKey);
    // A stored true or a non-zero number counts as unlocked; 0, a string or a missing value does
    // not.
    const bool unlocked = stored.isBool() ? stored.asBool() : (stored.isInt() || stored.isUInt()) && stored.asInt() != 0;
    daemonLog().notice("%s", yesNo(unlocked));
    if (!receivedFirstUnlockState_ && !unlocked) {
        std::weak_ptr<TQDFirstUnlockManager> weakSelf = weak_from_this();
        tqdQueue()->after(kTQDFirstUnlockRequestDelay, [weakSelf] {
            if (auto self = weakSelf.lock(); self && !self->receivedFirstUnlockState_)
                self->requestFirstUnlockStateIfNeccessary();
        });
    }
    // With nothing stored, false equals the member's initial value, so the call returns early and
    // the key stays absent. A stored true reaches the monitor and is written back.
    setRemoteDeviceFirstUnlocked(unlocked);
}

void TQDFirstUnlockManager::subscribeToAllNotifications() {
    monitor_.addObserver(shared_from_this());
    // The watch's own state follows the keybag from now on.
    localDeviceFirstUnlocked_ = platform_.unlockedSinceBoot() == 1;
    std::weak_ptr<TQDFirstUnlockManager> weakSelf = weak_from_this();
    if (platform_.watchFirstUnlock)
        platform_.watchFirstUnlock([weakSelf] {
            if (auto self = weakSelf.lock())
                self->refreshLocalDeviceFirstUnlocked();
        });
}

void TQDFirstUnlockManager::setRemoteDeviceFirstUnlocked(bool unlocked) {
    if (unlocked == remoteDeviceFirstUnlocked_)
        return;
    remoteDeviceFirstUnlocked_ = unlocked;
    // The monitor is set first because the value stored next is read back from it, not taken from
    // the argument.
    monitor_.setRemoteFirstUnlocked(unlocked);
    platform_.write(kTQDRemoteFirstUnlockStateKey, platform::Value(monitor_.remoteFirstUnlocked()));
}

void TQDFirstUnlockManager::requestFirstUnlockStateIfNeccessary() {
    if (receivedFirstUnlockState_)
        return;
    // Calls within the interval collapse into one flag: a request at 0 s followed by calls at 3 s
    // and 10 s leads to one more at 30 s, and only if no state has arrived by then.
    if (requestUnanswered_) {
        askedWhileUnanswered_ = true;
        return;
    }
    sendRequest();
}

void TQDFirstUnlockManager::sendRequest() {
    daemonLog().notice("requestFirstUnlockStateIfNeccessary");
    TQDProtoFirstUnlockRequest request;
    request.setVersion(1);
    sender_.sendFirstUnlockRequest(request);
    // Only the timer set below clears this flag again, so without that timer no later request
    // would go.
    requestUnanswered_ = true;
    askedWhileUnanswered_ = false;
    std::weak_ptr<TQDFirstUnlockManager> weakSelf = weak_from_this();
    tqdQueue()->after(kTQDFirstUnlockRetryInterval, [weakSelf] {
        if (auto self = weakSelf.lock())
            self->retryIntervalEnded();
    });
}

void TQDFirstUnlockManager::retryIntervalEnded() {
    // Cleared even when nobody asked meanwhile, so the next call sends at once. A resend from here
    // opens a new interval of its own.
    requestUnanswered_ = false;
    if (askedWhileUnanswered_ && !receivedFirstUnlockState_)
        sendRequest();
}

void TQDFirstUnlockManager::handleFirstUnlockState(const platform::Data& bytes) {
    // The state is applied before the ack is built, so the ack carries the value now held. The
    // received flag then stays set for the manager's lifetime and stops the delayed request and
    // the retries.
    auto state = parsed<TQDProtoFirstUnlockState>(bytes);
    setRemoteDeviceFirstUnlocked(state.firstUnlocked());
    daemonLog().notice("%s", yesNo(remoteDeviceFirstUnlocked_));
    TQDProtoFirstUnlockAck ack;
    ack.setVersion(1);
    ack.setAcknowledgedState(remoteDeviceFirstUnlocked_);
    sender_.sendFirstUnlockAck(ack);
    receivedFirstUnlockState_ = true;
}

void TQDFirstUnlockManager::handleFirstUnlockRequest(const platform::Data&) { sendLocalState(); }

void TQDFirstUnlockManager::sendLocalState() {
    // The old acknowledgement belongs to an earlier state. A leftover true would keep
    // refreshLocalDeviceFirstUnlocked quiet at the next unlock, even if the phone had just been
    // told NO.
    platform_.write(kTQDRemoteAcknowledgedStateKey, platform::Value());
    TQDProtoFirstUnlockState state;
    state.setVersion(1);
    state.setFirstUnlocked(localDeviceFirstUnlocked_.value_or(false));
    daemonLog().notice("%s", yesNo(state.firstUnlocked()));
    sender_.sendFirstUnlockState(state);
}

void TQDFirstUnlockManager::handleFirstUnlockAck(const platform::Data& bytes) {
    auto ack = parsed<TQDProtoFirstUnlockAck>(bytes);
    // An ack without the field, or one that does not parse, leaves the stored acknowledgement
    // alone, so a default is not taken for the phone's answer.
    if (!ack.hasAcknowledgedState())
        return;
    daemonLog().notice("%s", yesNo(ack.acknowledgedState()));
    platform_.write(kTQDRemoteAcknowledgedStateKey, platform::Value(ack.acknowledgedState()));
}

void TQDFirstUnlockManager::refreshLocalDeviceFirstUnlocked() {
    // Only a change from not unlocked to unlocked can send, and an unknown keybag answer (-1)
    // counts as not unlocked. If the phone acknowledged false while the watch was locked, the
    // unlock finds was false, the new value true and the stored value false, so YES goes out. A
    // missing acknowledgement sends too.
    const bool was = localDeviceFirstUnlocked_.value_or(false);
    localDeviceFirstUnlocked_ = platform_.unlockedSinceBoot() == 1;
    if (was || !*localDeviceFirstUnlocked_)
        return;
    const platform::Value acknowledged = platform_.read(kTQDRemoteAcknowledgedStateKey);
    if (acknowledged.isBool() && acknowledged.asBool())
        return;
    daemonLog().notice("local device unlocked since the phone last acknowledged; sending the state again");
    sendLocalState();
}

void TQDFirstUnlockManager::systemObserverPairedListChanged() {
    if (monitor_.isPaired())
        requestFirstUnlockStateIfNeccessary();
}

std::string TQDFirstUnlockManager::state() const {
    using platform::log::format;
    std::string out = "TQDFirstUnlockManager\n";
    out += "-------------\n";
    out += format("Remote Device First Unlocked: %s\n", yesNo(remoteDeviceFirstUnlocked_));
    // Tells whether the key exists, not what it holds: a stored false also shows YES.
    out += format("Stored State Value: %s\n", yesNo(!platform_.read(kTQDRemoteFirstUnlockStateKey).isNull()));
    out += format("Received State: %s\n", yesNo(receivedFirstUnlockState_));
    return out;
}

} // namespace connectivity
