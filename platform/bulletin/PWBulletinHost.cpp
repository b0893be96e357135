#include "platform/bulletin/PWBulletinHost.h"

#include "platform/bulletin/PWDataProvider.h"
#include "platform/bulletin/PWObserver.h"

#include <algorithm>
#include <dlfcn.h>

namespace platform::bulletin {

PWBulletinHost& PWBulletinHost::shared() {
    static auto* host = [] {
        using HostFunction = void* (*)();
        if (auto f = reinterpret_cast<HostFunction>(::dlsym(RTLD_DEFAULT, kPWBulletinHostSymbol)))
            return static_cast<PWBulletinHost*>(f());
        return new PWBulletinHost;
    }();
    return *host;
}

void PWBulletinHost::attach(PWDataProvider* provider, std::shared_ptr<dispatch::Queue> hostQueue) {
    std::lock_guard lock(mutex_);
    provider_ = provider;
    hostQueue_ = std::move(hostQueue);
}

std::shared_ptr<dispatch::Queue> PWBulletinHost::hostQueue() const {
    std::lock_guard lock(mutex_);
    return hostQueue_;
}

bool PWBulletinHost::isOnHostThread() const {
    auto queue = hostQueue();
    return queue && queue->isCurrent();
}

void PWBulletinHost::record(Dictionary call) {
    calls_.push_back(std::move(call));
}

void PWBulletinHost::addBulletin(PWDataProvider*, const PWBulletinRequest& request, bool final) {
    std::lock_guard lock(mutex_);
    record({{"call", "add"}, {"request", request.dictionary()}, {"final", final}});
    bulletins_.push_back(request);
}

void PWBulletinHost::modifyBulletin(PWDataProvider*, const PWBulletinRequest& request) {
    std::lock_guard lock(mutex_);
    record({{"call", "modify"}, {"request", request.dictionary()}});
    for (auto& b : bulletins_)
        if (b.publisherBulletinID == request.publisherBulletinID)
            b = request;
}

void PWBulletinHost::withdrawBulletinsWithRecordID(PWDataProvider*, const std::string& recordID) {
    std::lock_guard lock(mutex_);
    record({{"call", "withdraw"}, {"recordID", recordID}});
    std::erase_if(bulletins_, [&](const PWBulletinRequest& b) { return b.recordID == recordID; });
}

void PWBulletinHost::invalidateBulletins(PWDataProvider*) {
    std::lock_guard lock(mutex_);
    record({{"call", "invalidate"}});
    // Later, on the host's thread: the provider may be inside its own queue right now.
    if (hostQueue_ && provider_)
        hostQueue_->async([this] { refetch(); });
}

void PWBulletinHost::refetch() {
    PWDataProvider* provider = nullptr;
    {
        std::lock_guard lock(mutex_);
        provider = provider_;
    }
    auto fetched = provider->bulletinsWithRequestParameters(
        PWBulletinRequestParameters(kPWPublisherDestinationAlerts), std::nullopt);
    std::lock_guard lock(mutex_);
    bulletins_ = fetched.value_or(std::vector<PWBulletinRequest>{});
    record({{"call", "refetch"}, {"count", int64_t(bulletins_.size())}});
}

Array PWBulletinHost::recordedCalls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

Array PWBulletinHost::bulletins() const {
    std::lock_guard lock(mutex_);
    Array out;
    for (const auto& b : bulletins_)
        out.push_back(b.dictionary());
    return out;
}

void PWBulletinHost::setModifiesSuppressed(const std::string& recordID, bool suppressed) {
    std::lock_guard lock(mutex_);
    if (suppressed)
        suppressed_.insert(recordID);
    else
        suppressed_.erase(recordID);
}

bool PWBulletinHost::areModifiesSuppressedForRecordID(const std::string& recordID) const {
    std::lock_guard lock(mutex_);
    return suppressed_.contains(recordID);
}

void PWBulletinHost::addObserver(PWObserver* observer) {
    std::lock_guard lock(mutex_);
    observers_.push_back(observer);
}

void PWBulletinHost::removeObserver(PWObserver* observer) {
    std::lock_guard lock(mutex_);
    std::erase(observers_, observer);
}

size_t PWBulletinHost::noteAlertBehaviorOverridesChanged(uint64_t feed, int64_t overrides) {
    std::vector<PWObserver*> told;
    {
        std::lock_guard lock(mutex_);
        for (auto* o : observers_)
            if (o->observerFeed() == feed)
                told.push_back(o);
    }
    for (auto* o : told)
        o->noteAlertBehaviorOverridesChanged(overrides);
    return told.size();
}

} // namespace platform::bulletin
