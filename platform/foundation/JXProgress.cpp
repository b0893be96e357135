/*
 * Keeps a tree of progress nodes, each with its own mutex. A change is made under the lock, then
 * the node's observers run and the change climbs to the parent, which notifies in turn. An
 * unfinished child counts by its fraction; a finished one is folded into the parent's completed
 * units and leaves the list. Cancelling goes the other way, from a node down to the children it
 * still lists.
 */
#include "platform/foundation/JXProgress.h"

#include <algorithm>

namespace platform {

std::shared_ptr<JXProgress> JXProgress::discreteProgressWithTotalUnitCount(int64_t total) {
    return std::make_shared<JXProgress>(total);
}

JXProgress::JXProgress(int64_t total) : total_(total) {}

int64_t JXProgress::totalUnitCount() const {
    std::lock_guard lock(lock_);
    return total_;
}

void JXProgress::setTotalUnitCount(int64_t total) {
    {
        std::lock_guard lock(lock_);
        total_ = total;
    }
    notify();
}

int64_t JXProgress::completedUnitCount() const {
    std::lock_guard lock(lock_);
    return completed_;
}

void JXProgress::setCompletedUnitCount(int64_t completed) {
    {
        std::lock_guard lock(lock_);
        completed_ = completed;
    }
    notify();
}

double JXProgress::fractionCompleted() const {
    // Works on copies, so no lock is held while the children compute their own fractions. With
    // total 10, completed 2 and a half-done child worth 4 units, the result is (2 + 0.5 * 4) / 10
    // = 0.4.
    std::vector<Child> children;
    int64_t total, completed;
    {
        std::lock_guard lock(lock_);
        children = children_;
        total = total_;
        completed = completed_;
    }
    if (total <= 0)
        return 0;
    double units = double(completed);
    for (const auto& child : children)
        units += child.progress->fractionCompleted() * double(child.pending);
    return std::clamp(units / double(total), 0.0, 1.0);
}

// Looks at this node's own completed units, not at the fractions of unfinished children. A total
// of 0 is never finished.
bool JXProgress::isFinished() const {
    std::lock_guard lock(lock_);
    return total_ > 0 && completed_ >= total_;
}

void JXProgress::addChild(const std::shared_ptr<JXProgress>& child, int64_t pendingUnitCount) {
    bool cancelled;
    {
        std::lock_guard lock(lock_);
        // Read under the same lock as the insertion. A concurrent cancel() thus either finds the
        // child in the list or has already set the flag, and the child is cancelled either way.
        cancelled = cancelled_;
        children_.push_back({child, pendingUnitCount});
    }
    {
        std::lock_guard lock(child->lock_);
        // The link up is weak because the parent owns the child; a strong one would keep both
        // alive. The parent must itself be owned by a shared_ptr, or the link stays empty and
        // changes do not climb.
        child->parent_ = weak_from_this();
    }
    if (cancelled)
        child->cancel();
    // Folds in a child that had already finished, and tells the observers about the new child.
    childChanged(child.get());
}

void JXProgress::childChanged(JXProgress* child) {
    {
        std::lock_guard lock(lock_);
        auto it = std::find_if(children_.begin(), children_.end(),
                               [child](const Child& c) { return c.progress.get() == child; });
        // isFinished locks the child while the parent's lock is held. The lock order is therefore
        // parent before child, and a child must release its own lock before it calls up, as notify
        // does.
        if (it != children_.end() && child->isFinished()) {
            // Adding the units and erasing the child happen under one lock, so a reader never
            // counts the child twice or misses it. A later call from the same child finds no entry
            // and only notifies.
            completed_ += it->pending;
            children_.erase(it);
        }
    }
    notify();
}

void JXProgress::notify() {
    // Observers are copied and run unlocked, so they may read the progress or add and remove
    // observers without deadlock. One removed meanwhile can still get this last call.
    std::vector<Observer> observers;
    std::shared_ptr<JXProgress> parent;
    {
        std::lock_guard lock(lock_);
        for (const auto& entry : observers_)
            observers.push_back(entry.second);
        parent = parent_.lock();
    }
    for (const auto& observer : observers)
        observer();
    if (parent)
        parent->childChanged(this);
}

void JXProgress::cancel() {
    std::function<void()> handler;
    std::vector<Child> children;
    {
        std::lock_guard lock(lock_);
        if (cancelled_)
            return;
        cancelled_ = true;
        // Taken out under the lock, so the handler runs at most once and is free to call back into
        // this object.
        handler = std::move(cancellationHandler_);
        cancellationHandler_ = nullptr;
        children = children_;
    }
    if (handler)
        handler();
    // Each child newly cancelled here notifies up through this node, so its observers can run
    // several times during one cancel; the flag is already set by then.
    for (const auto& child : children)
        child.progress->cancel();
    notify();
}

bool JXProgress::isCancelled() const {
    std::lock_guard lock(lock_);
    return cancelled_;
}

void JXProgress::setCancellationHandler(std::function<void()> handler) {
    {
        std::lock_guard lock(lock_);
        if (!cancelled_) {
            cancellationHandler_ = std::move(handler);
            return;
        }
    }
    // Reached when already cancelled; the handler was not moved from, and it runs on the caller's
    // thread without the lock.
    if (handler)
        handler();
}

std::function<void()> JXProgress::cancellationHandler() const {
    std::lock_guard lock(lock_);
    return cancellationHandler_;
}

int JXProgress::addObserver(Observer observer) {
    std::lock_guard lock(lock_);
    int token = nextToken_++;
    observers_.emplace_back(token, std::move(observer));
    return token;
}

void JXProgress::removeObserver(int token) {
    std::lock_guard lock(lock_);
    std::erase_if(observers_, [token](const auto& entry) { return entry.first == token; });
}

} // namespace platform
