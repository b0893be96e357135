/*
 * Keeps a repeating idle check going while imports are running or suspended, and ends it once
 * there are none. start() and reset() arm a new timer, and fired() asks for the import state,
 * resumes suspended imports and arms the next one. The mutex guards the timer and its generation
 * token, and the callbacks run outside it.
 */
#include "songlibrary/Daemon/service/SVDIdleTimer.h"

#include "platform/dispatch/Timer.h"
#include "platform/medialib/SVLog.h"

namespace songvaultd {

namespace {

const platform::log::Logger& timerLog() {
    return platform::medialib::SVLogForCategory(platform::medialib::SVLogCategoryGeneral);
}

} // namespace

SVDIdleTimer::SVDIdleTimer(std::shared_ptr<platform::dispatch::Queue> queue,
                           std::function<SVDIdleImportState()> importState,
                           std::function<void()> resumeSuspendedImports)
    : queue_(std::move(queue)), importState_(std::move(importState)),
      resumeSuspendedImports_(std::move(resumeSuspendedImports)) {}

SVDIdleTimer::~SVDIdleTimer() {
    // Invalidating under the mutex keeps this from overlapping with a schedule() or stop() on
    // another thread.
    std::lock_guard<std::mutex> lock(mutex_);
    if (timer_)
        timer_->invalidate();
}

// Under mutex_: a fresh timer, 5.0 s on.
void SVDIdleTimer::schedule() {
    if (timer_)
        timer_->invalidate();
    // The member holds the only strong reference, so replacing it expires the token of the timer
    // before. The number inside is not read.
    std::weak_ptr<int> generation = generation_ = std::make_shared<int>(0);
    timer_ = platform::dispatch::Timer::scheduled(
        kInterval,
        [this, generation] {
            // A closure from a replaced timer may still run after invalidate(); its expired token
            // makes it do nothing.
            if (!generation.expired())
                fired();
        },
        queue_);
}

void SVDIdleTimer::start() {
    timerLog().notice("Starting media library service idle timer.");
    std::lock_guard<std::mutex> lock(mutex_);
    schedule();
}

void SVDIdleTimer::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Does nothing when stopped, so activity alone can't bring the timer back; that takes start().
    if (!timer_)
        return;
    timerLog().notice("Resetting idle timer");
    schedule();
}

void SVDIdleTimer::stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!timer_)
        return;
    timerLog().notice("Stopping media library service idle timer.");
    timer_->invalidate();
    timer_.reset();
    // A new token that no closure holds, so a callback already on its way finds its own expired.
    generation_ = std::make_shared<int>(0);
}

bool SVDIdleTimer::isRunning() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return timer_ != nullptr;
}

void SVDIdleTimer::fired() {
    // Called without the mutex, as is the resume callback below, so either may call reset() or
    // stop() without deadlock; stop() takes the mutex itself.
    const SVDIdleImportState imports = importState_();
    if (!imports.running && !imports.suspended) {
        timerLog().notice("SongvaultService's idle timer is stopping.");
        stop();
        return;
    }
    // Running imports alone just arm the timer again; suspended ones are resumed first, whether or
    // not others are running.
    if (imports.suspended) {
        timerLog().notice("Media library service has suspended import operations. Attempting to "
                          "resume.");
        resumeSuspendedImports_();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // stop() may have come in while the callbacks ran; arming unconditionally would undo it.
    if (timer_)
        schedule();
}

} // namespace songvaultd
