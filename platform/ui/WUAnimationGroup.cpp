/*
 * Runs the completion at most once, for whichever of the scheduled end and a cancel reaches finish
 * first.
 */
#include "platform/ui/WUAnimationGroup.h"

#include "platform/dispatch/MainQueue.h"

namespace platform::ui {

void WUAnimationGroup::scheduleEnd(Clock::Duration after) {
    // The queued block shares ownership, so the group lives until its end has run.
    auto self = shared_from_this();
    platform::dispatch::MainQueue::shared()->after(after, [self] { self->finish(true); });
}

void WUAnimationGroup::cancel() {
    if (done_)
        return;
    auto self = shared_from_this();
    platform::dispatch::MainQueue::shared()->async([self] { self->finish(false); });
}

void WUAnimationGroup::finish(bool finished) {
    if (done_)
        return;
    // Set before the call, so a completion that calls cancel finds the group already done.
    done_ = true;
    if (completion_)
        completion_(finished);
}

} // namespace platform::ui
