/*
 * Keeps one pending state under a lock and uses a dispatch source merely to wake the delivery
 * queue. The setters record the state and then signal; _sendChangesIfNeeded() takes the state,
 * resets it and tells the delegate. Several signals before a delivery therefore end in one report,
 * with a reset winning over changes.
 */
#include "appregistry/QSTSyncSignalSource.h"

namespace appregistry {

std::shared_ptr<QSTSyncSignalSource>
QSTSyncSignalSource::initWithQueue(std::shared_ptr<platform::dispatch::Queue> queue) {
    std::shared_ptr<QSTSyncSignalSource> signal(new QSTSyncSignalSource(std::move(queue)));
    std::weak_ptr<QSTSyncSignalSource> weak = signal;
    // The handler holds a weak pointer, as a strong one would form a cycle through source_ and the
    // signal would never be destroyed.
    signal->source_->setEventHandler([weak] {
        if (auto strong = weak.lock())
            strong->_sendChangesIfNeeded();
    });
    return signal;
}

// source_ is declared before queue_, so create() gets the queue before it is moved away.
QSTSyncSignalSource::QSTSyncSignalSource(std::shared_ptr<platform::dispatch::Queue> queue)
    : source_(platform::dispatch::DataOrSource::create(queue)), queue_(std::move(queue)) {}

QSTSyncSignalSource::~QSTSyncSignalSource() {
    source_->cancel();
}

void QSTSyncSignalSource::setHasChanges() {
    {
        std::lock_guard guard(lock_);
        if (state_ != kReset)
            state_ = kChanges;
    }
    // Signalled after the state is stored, so the handler that this wakes finds it.
    source_->mergeData(1);
}

void QSTSyncSignalSource::setNeedsReset() {
    {
        std::lock_guard guard(lock_);
        state_ = kReset;
    }
    source_->mergeData(1);
}

// An event already merged may still run the handler, which then finds kNothing and reports
// nothing.
void QSTSyncSignalSource::clear() {
    std::lock_guard guard(lock_);
    state_ = kNothing;
}

void QSTSyncSignalSource::suspend() {
    source_->suspend();
}

void QSTSyncSignalSource::resume() {
    source_->resume();
}

std::shared_ptr<QSTSyncSignalSourceDelegate> QSTSyncSignalSource::delegate() const {
    std::lock_guard guard(lock_);
    return delegate_.lock();
}

void QSTSyncSignalSource::setDelegate(std::weak_ptr<QSTSyncSignalSourceDelegate> delegate) {
    std::lock_guard guard(lock_);
    delegate_ = std::move(delegate);
}

// Change, reset, change before one delivery gives a single reset report. The state is consumed
// even when the delegate is gone, so that report is dropped.
void QSTSyncSignalSource::_sendChangesIfNeeded() {
    platform::dispatch::assertOnQueue(queue_);
    uint32_t taken = kNothing;
    std::shared_ptr<QSTSyncSignalSourceDelegate> delegate;
    {
        std::lock_guard guard(lock_);
        taken = state_;
        state_ = kNothing;
        delegate = delegate_.lock();
    }
    // Outside the lock: the delegate may signal again.
    if (!delegate)
        return;
    if (taken == kReset)
        delegate->syncSignalSourceNeedsReset(*this);
    else if (taken == kChanges)
        delegate->syncSignalSourceHasChanges(*this);
}

} // namespace appregistry
