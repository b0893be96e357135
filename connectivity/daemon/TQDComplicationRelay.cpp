#include "connectivity/daemon/TQDComplicationRelay.h"

#include "connectivity/daemon/TQDDaemonLog.h"
#include "connectivity/monitor/TQDQueue.h"
#include "platform/dispatch/Queue.h"

namespace connectivity {

std::shared_ptr<TQDComplicationRelay> TQDComplicationRelay::create(Delegate delegate) {
    return std::shared_ptr<TQDComplicationRelay>(new TQDComplicationRelay(std::move(delegate)));
}

TQDComplicationRelay::~TQDComplicationRelay() {
    if (timer_)
        timer_->cancel();
}

void TQDComplicationRelay::handleComplicationPingForBundleID(const std::string& bundleID) {
    if (auto client = delegate_.privateClient())
        return client->handlePingForExtensionBundleID(bundleID);
    daemonLog().notice("no private clients connected. Notifying anyone listening to reconnect");
    pendingPings_.insert(bundleID);
    delegate_.postShouldConnect();
}

void TQDComplicationRelay::dequeuePendingComplicationPings() {
    daemonLog().notice("dequeuePendingComplicationPings");
    auto client = delegate_.privateClient();
    if (!client)
        return;
    for (const auto& bundleID : pendingPings_)
        client->handlePingForExtensionBundleID(bundleID);
    pendingPings_.clear();
}

void TQDComplicationRelay::handleTwinstartComplicationsStartedWithIdentifier(const std::string& identifier) {
    daemonLog().notice("%{public}@", identifier);
    if (auto client = delegate_.privateClient()) {
        forgetClientConnectTimer();
        pendingIdentifier_.reset();
        std::weak_ptr<TQDComplicationRelay> weakSelf = weak_from_this();
        client->handleTwinstartComplicationsStarted([weakSelf, identifier](const std::optional<platform::Error>& error) {
            if (error)
                daemonLog().error("%{public}@ error: %{public}@", identifier, error->description());
            else
                daemonLog().notice("%{public}@", identifier);
            if (auto self = weakSelf.lock())
                self->delegate_.sendAck(identifier, !error);
        });
        return;
    }
    pendingIdentifier_ = identifier;
    if (!timer_) {
        transaction_ = platform::tube::Transaction::begin(kTQDPrivateClientConnectTransactionName);
        daemonLog().notice("no private clients connected. Notifying anyone listening to reconnect, and giving them 30 "
                           "seconds to connect");
        timer_ = platform::dispatch::TimerSource::create(tqdQueue());
        std::weak_ptr<TQDComplicationRelay> weakSelf = weak_from_this();
        timer_->setEventHandler([weakSelf] {
            if (auto self = weakSelf.lock())
                self->privateClientConnectTimerFired();
        });
        timer_->setTimer(kTQDPrivateClientConnectWait, kTQDPrivateClientConnectWait, kTQDPrivateClientConnectLeeway);
        timer_->resume();
    }
    delegate_.postShouldConnect();
}

void TQDComplicationRelay::privateClientAccepted() {
    dequeuePendingComplicationPings();
    // A copy: handling it clears the pending one.
    if (auto pending = pendingIdentifier_)
        handleTwinstartComplicationsStartedWithIdentifier(*pending);
    forgetClientConnectTimer();
}

void TQDComplicationRelay::privateClientConnectTimerFired() {
    daemonLog().error("privateClientConnectTimerFired");
    if (pendingIdentifier_) {
        const std::string identifier = *pendingIdentifier_;
        pendingIdentifier_.reset();
        delegate_.sendAck(identifier, false);
    }
    forgetClientConnectTimer();
}

void TQDComplicationRelay::forgetClientConnectTimer() {
    if (timer_)
        timer_->cancel();
    timer_.reset();
    if (transaction_)
        transaction_->end();
    transaction_.reset();
}

} // namespace connectivity
