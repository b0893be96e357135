#pragma once

#include "platform/dispatch/CancellableBlock.h"
#include "platform/dispatch/Queue.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

inline constexpr const char* kDRNSMainDisplayBacklight = "DRNSMainDisplayBacklight";

// Keeps the display lit for `timeoutSeconds` on platform::Clock; `tickle` starts the time
// again. At the time-out the assertion ends and `timeoutBlock` runs on the assertion's queue.
// The stand-in lists the active assertions' reasons for tests.
class DRNSBacklightAssertion : public std::enable_shared_from_this<DRNSBacklightAssertion> {
public:
    static std::shared_ptr<DRNSBacklightAssertion>
    initWithReason(const std::string& reason, const std::string& display, bool willPreventScreenOff,
                   bool willPreventGestures, double timeoutSeconds,
                   std::function<void()> timeoutBlock);
    ~DRNSBacklightAssertion();

    void tickle();
    void invalidate();
    bool isValid() const;
    const std::string& reason() const { return reason_; }
    bool willPreventScreenOff() const { return preventScreenOff_; }
    bool willPreventGestures() const { return preventGestures_; }

    static std::vector<std::string> activeReasons();

private:
    DRNSBacklightAssertion(std::string reason, bool preventScreenOff, bool preventGestures,
                           double timeoutSeconds, std::function<void()> timeoutBlock);
    void armLocked();
    void timedOut(const std::shared_ptr<platform::dispatch::CancellableBlock>& which);

    const std::string reason_;
    const bool preventScreenOff_;
    const bool preventGestures_;
    const double timeoutSeconds_;
    std::function<void()> timeoutBlock_;
    std::shared_ptr<platform::dispatch::Queue> queue_;
    mutable std::mutex mutex_;
    bool valid_ = true;
    std::shared_ptr<platform::dispatch::CancellableBlock> pending_;
};
