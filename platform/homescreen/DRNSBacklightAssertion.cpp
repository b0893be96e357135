/*
 * Runs a restartable time-out per assertion and keeps a process-wide list of the active ones.
 * Creation lists the assertion and arms its first block; a tickle swaps in a new block, and either
 * the time-out or invalidate() ends it and takes it off the list. Each assertion's mutex guards
 * its validity and pending block, a separate one guards the list, and the two are never held
 * together.
 */
#include "platform/homescreen/DRNSBacklightAssertion.h"

#include <algorithm>
#include <chrono>

namespace {

std::mutex& registryMutex() {
    // Never freed, so an assertion destroyed during process exit can still unregister.
    static auto* mutex = new std::mutex();
    return *mutex;
}
std::vector<const DRNSBacklightAssertion*>& registry() {
    static auto* active = new std::vector<const DRNSBacklightAssertion*>();
    return *active;
}

void unregister(const DRNSBacklightAssertion* assertion) {
    std::lock_guard lock(registryMutex());
    std::erase(registry(), assertion);
}

} // namespace

std::shared_ptr<DRNSBacklightAssertion>
DRNSBacklightAssertion::initWithReason(const std::string& reason, const std::string&,
                                       bool willPreventScreenOff, bool willPreventGestures,
                                       double timeoutSeconds, std::function<void()> timeoutBlock) {
    std::shared_ptr<DRNSBacklightAssertion> assertion(
        new DRNSBacklightAssertion(reason, willPreventScreenOff, willPreventGestures,
                                   timeoutSeconds, std::move(timeoutBlock)));
    {
        std::lock_guard lock(registryMutex());
        registry().push_back(assertion.get());
    }
    // Arming waits until the shared_ptr exists: inside the constructor weak_from_this() would be
    // empty, and the time-out would never find its assertion.
    std::lock_guard lock(assertion->mutex_);
    assertion->armLocked();
    return assertion;
}

DRNSBacklightAssertion::DRNSBacklightAssertion(std::string reason, bool preventScreenOff,
                                               bool preventGestures, double timeoutSeconds,
                                               std::function<void()> timeoutBlock)
    : reason_(std::move(reason)), preventScreenOff_(preventScreenOff),
      preventGestures_(preventGestures), timeoutSeconds_(timeoutSeconds),
      timeoutBlock_(std::move(timeoutBlock)),
      queue_(platform::dispatch::Queue::serial("com.velbin.homescreen.backlight-assertion")) {}

DRNSBacklightAssertion::~DRNSBacklightAssertion() {
    invalidate();
}

// A new timer each time: the one a tickle replaced is cancelled and, should it already be
// queued, recognised as stale.
void DRNSBacklightAssertion::armLocked() {
    if (pending_)
        pending_->cancel();
    std::weak_ptr<DRNSBacklightAssertion> weak = weak_from_this();
    // The callback must name its own block, which exists only once create() returns, so it reads
    // it through this holder, filled before the block is queued.
    auto block = std::make_shared<std::shared_ptr<platform::dispatch::CancellableBlock>>();
    pending_ = platform::dispatch::CancellableBlock::create([weak, block] {
        if (auto alive = weak.lock())
            alive->timedOut(*block);
    });
    *block = pending_;
    // 1.5 seconds becomes 1,500,000,000 nanoseconds; any smaller fraction is cut off.
    auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(timeoutSeconds_));
    queue_->after(delay, pending_);
}

void DRNSBacklightAssertion::timedOut(
    const std::shared_ptr<platform::dispatch::CancellableBlock>& which) {
    std::function<void()> block;
    {
        std::lock_guard lock(mutex_);
        // Checked and cleared under one lock, so only one of time-out and invalidate() ends the
        // assertion. If invalidate() came first, timeoutBlock does not run.
        if (!valid_ || which != pending_)
            return;
        valid_ = false;
        pending_.reset();
        block = timeoutBlock_;
    }
    unregister(this);
    // Called without mutex_, so the handler may use this assertion: isValid() already answers
    // false, and tickle() cannot revive it.
    if (block)
        block();
}

void DRNSBacklightAssertion::tickle() {
    std::lock_guard lock(mutex_);
    if (valid_)
        armLocked();
}

void DRNSBacklightAssertion::invalidate() {
    {
        std::lock_guard lock(mutex_);
        if (!valid_)
            return;
        valid_ = false;
        if (pending_)
            pending_->cancel();
        pending_.reset();
    }
    unregister(this);
}

bool DRNSBacklightAssertion::isValid() const {
    std::lock_guard lock(mutex_);
    return valid_;
}

std::vector<std::string> DRNSBacklightAssertion::activeReasons() {
    // Held for the whole walk: an assertion being destroyed waits in unregister() for this lock,
    // so the raw pointers stay usable.
    std::lock_guard lock(registryMutex());
    std::vector<std::string> reasons;
    for (const DRNSBacklightAssertion* assertion : registry())
        reasons.push_back(assertion->reason());
    return reasons;
}
