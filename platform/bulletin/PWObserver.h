#pragma once

#include "platform/bulletin/PWObserverDelegate.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace platform::bulletin {

// Hears the host's alert-behaviour overrides on one observer feed. It registers with the
// process's bulletin host once it has a feed, and leaves it when it goes; the delegate is told
// on the host's thread.
class PWObserver {
public:
    PWObserver() = default;
    ~PWObserver();
    PWObserver(const PWObserver&) = delete;
    PWObserver& operator=(const PWObserver&) = delete;

    void setDelegate(std::weak_ptr<PWObserverDelegate> delegate);
    void setObserverFeed(uint64_t feed);
    uint64_t observerFeed() const;

    // From the host.
    void noteAlertBehaviorOverridesChanged(int64_t overrides);

private:
    mutable std::mutex mutex_;
    std::weak_ptr<PWObserverDelegate> delegate_;
    uint64_t feed_ = 0;
    bool registered_ = false;
};

} // namespace platform::bulletin
