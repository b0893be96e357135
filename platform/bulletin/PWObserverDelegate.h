#pragma once

#include <cstdint>

namespace platform::bulletin {

class PWObserver;

// Told by an observer when the host's alert-behaviour overrides change.
class PWObserverDelegate {
public:
    virtual ~PWObserverDelegate() = default;
    virtual void observerNoteAlertBehaviorOverridesChanged(PWObserver& observer,
                                                           int64_t overrides) = 0;
};

} // namespace platform::bulletin
