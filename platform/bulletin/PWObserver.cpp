/*
 * The first setObserverFeed call joins the host, later calls only replace the stored number, and
 * the destructor leaves the host if it ever joined. mutex_ is released before the host or the
 * delegate is called, so either may call back into the observer.
 */
#include "platform/bulletin/PWObserver.h"

#include "platform/bulletin/PWBulletinHost.h"

namespace platform::bulletin {

PWObserver::~PWObserver() {
    if (registered_)
        PWBulletinHost::shared().removeObserver(this);
}

void PWObserver::setDelegate(std::weak_ptr<PWObserverDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

void PWObserver::setObserverFeed(uint64_t feed) {
    bool join = false;
    {
        std::lock_guard lock(mutex_);
        feed_ = feed;
        join = !registered_;
        registered_ = true;
    }
    if (join)
        PWBulletinHost::shared().addObserver(this);
}

uint64_t PWObserver::observerFeed() const {
    std::lock_guard lock(mutex_);
    return feed_;
}

void PWObserver::noteAlertBehaviorOverridesChanged(int64_t overrides) {
    std::shared_ptr<PWObserverDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        // The strong reference keeps the delegate alive through the call; an expired one is
        // skipped.
        delegate = delegate_.lock();
    }
    if (delegate)
        delegate->observerNoteAlertBehaviorOverridesChanged(*this, overrides);
}

} // namespace platform::bulletin
