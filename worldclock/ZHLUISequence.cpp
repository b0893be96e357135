/*
 * Queues up steps and waits on a suspended serial queue, then runs them in order once the queue is
 * resumed. Queued tasks share one context and one error: a step or a timed-out wait sets the
 * error, and the tasks after it see it and return. Waits block the sequence's own queue while the
 * main queue does the testing and signals a semaphore. The main queue must therefore stay free
 * during a run, since the tasks call it synchronously. The last task copies the results, resets
 * the state and suspends the queue again for the next run.
 */
#include "worldclock/ZHLUISequence.h"

#include "platform/app/JXObservedProperty.h"
#include "platform/dispatch/Queue.h"
#include "platform/notify/NotificationCenter.h"

#include <chrono>

namespace meridians {

namespace {

platform::Clock::Duration seconds(double s) {
    return std::chrono::duration_cast<platform::Clock::Duration>(std::chrono::duration<double>(s));
}

} // namespace

std::shared_ptr<ZHLUISequence> ZHLUISequence::create(const std::string& name,
                                                     std::shared_ptr<ZHLKeyValueObservable> root) {
    std::shared_ptr<ZHLUISequence> sequence(new ZHLUISequence(name, std::move(root)));
    // Queued here and not in the constructor, because enqueue needs shared_from_this, which works
    // only once a shared_ptr owns the object.
    sequence->enqueue([](ZHLUISequence& s) { s.reset(); });
    return sequence;
}

ZHLUISequence::ZHLUISequence(std::string name, std::shared_ptr<ZHLKeyValueObservable> root)
    : name_(std::move(name)), root_(std::move(root)),
      executionQueue_(platform::dispatch::Queue::serial(name_)) {
    // Nothing queued runs before a run starts.
    executionQueue_->suspend();
    // Mirrors the queue's state, so that the destructor resumes the queue only if it is suspended.
    suspended_ = true;
}

ZHLUISequence::~ZHLUISequence() {
    // A queue is never let go suspended; what is left on it finds the sequence gone.
    if (suspended_.exchange(false))
        executionQueue_->resume();
}

void ZHLUISequence::reset() {
    scriptContext_.clear();
    scriptError_.reset();
}

void ZHLUISequence::enqueue(std::function<void(ZHLUISequence&)> work) {
    // Waiting work holds the sequence weakly, so a script that is dropped before it is run does
    // not keep itself alive. Work that has begun holds it strongly until it returns.
    std::weak_ptr<ZHLUISequence> weak = shared_from_this();
    executionQueue_->async([weak, work = std::move(work)] {
        if (auto self = weak.lock())
            work(*self);
    });
}

void ZHLUISequence::addStep(Step step) {
    enqueue([step = std::move(step)](ZHLUISequence& s) {
        // Checked when the task runs, not when it is queued, since the error may come from any
        // earlier task of the run.
        if (s.scriptError_)
            return;
        std::optional<platform::Error> error;
        // Capturing by reference works because sync returns only after the step has finished. What
        // the step puts in the context is there for later tasks.
        platform::dispatch::mainQueue()->sync([&] { error = step(s.scriptContext_); });
        s.scriptError_ = std::move(error);
    });
}

void ZHLUISequence::awaitValueAtKeyPath(const std::string& keyPath, double timeout,
                                        KeyPathTest test) {
    enqueue([keyPath, timeout, test = std::move(test)](ZHLUISequence& s) {
        if (!s.scriptError_)
            s.runKeyPathWait(keyPath, timeout, test);
    });
}

void ZHLUISequence::runKeyPathWait(const std::string& keyPath, double timeout,
                                   const KeyPathTest& test) {
    ZHLKeyValueObservable::Token token = 0;
    platform::dispatch::mainQueue()->sync([&] {
        keyPathTest_ = test;
        // The initial option has the present value reported as well, so a value that already
        // passes ends the wait without a further change.
        token = root_->addObserverForKeyPath(keyPath,
                                             platform::app::JXKeyValueObservingOptionNew |
                                                 platform::app::JXKeyValueObservingOptionInitial,
                                             [this, keyPath](const std::any& value) {
                                                 if (!value.has_value() || !keyPathTest_ ||
                                                     !keyPathTest_(value, scriptContext_))
                                                     return;
                                                 // Each passing value overwrites the last until the
                                                 // observer is removed, so the context may hold a
                                                 // later value than the one that ended the wait.
                                                 scriptContext_[keyPath] = value;
                                                 keyPathSemaphore_.signal();
                                             });
    });
    const bool passed = keyPathSemaphore_.wait(seconds(timeout));
    platform::Value current;
    // The observer is removed on the main queue, where it was added, and before the semaphore is
    // drained; otherwise a late signal could arrive after the draining.
    platform::dispatch::mainQueue()->sync([&] {
        root_->removeObserverForKeyPath(keyPath, token);
        keyPathTest_ = nullptr;
        current = root_->describeValueForKeyPath(keyPath);
    });
    // A value that passed again, or after the time-out, must not pass the next wait.
    while (keyPathSemaphore_.wait(platform::Clock::Duration::zero())) {
    }
    if (passed)
        return;
    scriptError_ = platform::Error(kZHLUISequenceErrorDomain, kZHLUISequenceErrorKeyPathTimedOut,
                                   {{"RootObject", platform::Value(root_->description())},
                                    {"RootObject.KeyPath", platform::Value(keyPath)},
                                    {"RootObject.KeyPath.Value", current}});
}

void ZHLUISequence::awaitWithTimeInterval(double interval) {
    enqueue([interval](ZHLUISequence& s) {
        if (!s.scriptError_)
            platform::Clock::sleepFor(seconds(interval));
    });
}

void ZHLUISequence::awaitWithTimeout(double timeout, ConditionTest test) {
    enqueue([timeout, test = std::move(test)](ZHLUISequence& s) {
        if (!s.scriptError_)
            s.runConditionWait(timeout, test);
    });
}

void ZHLUISequence::runConditionWait(double timeout, const ConditionTest& test) {
    // Each condition wait has its own semaphore, so signals from further frames after the
    // condition passed vanish with it and need no draining.
    auto semaphore = std::make_shared<platform::dispatch::Semaphore>(0);
    platform::dispatch::mainQueue()->sync([&] {
        awaitSemaphore_ = semaphore;
        awaitTest_ = test;
        // The link's block holds a bare this. That holds good because the running task keeps the
        // sequence alive and the link is invalidated before this method returns.
        displayLink_ = std::make_unique<platform::ui::WUDisplayLink>(
            [this](platform::ui::WUDisplayLink&) { _busyCheckForDisplayLink(); });
        displayLink_->addToRunLoop();
    });
    const bool passed = semaphore->wait(seconds(timeout));
    platform::dispatch::mainQueue()->sync([&] {
        displayLink_->invalidate();
        displayLink_.reset();
        awaitTest_ = nullptr;
        awaitSemaphore_.reset();
    });
    if (!passed)
        scriptError_ =
            platform::Error(kZHLUISequenceErrorDomain, kZHLUISequenceErrorConditionTimedOut,
                            {{"RootObject", platform::Value(root_->description())}});
}

void ZHLUISequence::_busyCheckForDisplayLink() {
    if (awaitTest_ && awaitSemaphore_ && awaitTest_())
        awaitSemaphore_->signal();
}

void ZHLUISequence::runWithCompletionHandler(Completion handler) {
    // The final task holds the sequence until the run is over.
    auto self = shared_from_this();
    executionQueue_->async([self, handler = std::move(handler)] {
        // Copied before the reset, which empties both for the next run.
        ScriptContext context = self->scriptContext_;
        std::optional<platform::Error> error = self->scriptError_;
        self->reset();
        // Suspending from within the task stops the ones behind it, so steps queued after this
        // call wait for the next run. It happens before the handler is queued, so the handler may
        // itself start another run.
        self->executionQueue_->suspend();
        self->suspended_ = true;
        platform::dispatch::mainQueue()->async([self, handler, context, error] {
            if (handler)
                handler(context, error);
            platform::notify::NotificationCenter::defaultCenter().post(
                kZHLUISequenceNotificationName_SequenceComplete,
                {{"Sequence", platform::Value(self->name())}});
        });
    });
    // Set before resuming: the final task may run at once and set it to true, and a later store
    // here would wrongly undo that.
    suspended_ = false;
    executionQueue_->resume();
}

} // namespace meridians
