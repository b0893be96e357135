/*
 * Turns byte counts into fractions and passes on those that advance far enough, with last_ under
 * the mutex deciding what counts as an advance.
 */
#include "platform/extractor/ProgressReporter.h"

#include <algorithm>

namespace platform::extractor {

static constexpr double kStep = 0.001;
static constexpr double kBelowComplete = 0.999;

void ProgressReporter::setDelegate(std::weak_ptr<FQExtractorDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

void ProgressReporter::consumed(uint64_t bytes) {
    if (!expected_)
        return;
    report(std::min(double(bytes) / double(expected_), kBelowComplete));
}

void ProgressReporter::complete() { report(1.0); }

void ProgressReporter::report(double fraction) {
    std::shared_ptr<FQExtractorDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        // After 0.5, a report of 0.5004 is dropped and 0.502 passes; 1.0 is exempt from the step.
        if (fraction < 1.0 && fraction < last_ + kStep)
            return;
        if (fraction <= last_)
            return;
        last_ = fraction;
        delegate = delegate_.lock();
    }
    // Called outside the lock, so the delegate may call setDelegate without deadlock.
    if (delegate)
        delegate->setExtractionProgress(fraction);
}

} // namespace platform::extractor
