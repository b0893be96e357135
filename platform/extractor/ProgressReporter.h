#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/extractor/FQExtractorDelegate.h"

namespace platform::extractor {

// Turns bytes consumed into the delegate's progress: against the expected size when there is
// one (below 1 until the archive is complete), 1 at completion; it never falls, and moves in
// steps of at least a thousandth so one-byte chunks do not flood the delegate.
class ProgressReporter {
public:
    explicit ProgressReporter(uint64_t expectedBytes) : expected_(expectedBytes) {}

    void setDelegate(std::weak_ptr<FQExtractorDelegate> delegate);
    void consumed(uint64_t bytes);
    void complete();

private:
    void report(double fraction);

    const uint64_t expected_; // 0: unknown
    std::mutex mutex_;
    std::weak_ptr<FQExtractorDelegate> delegate_;
    double last_ = 0;
};

} // namespace platform::extractor
