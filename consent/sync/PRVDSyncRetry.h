#pragma once

#include "platform/dispatch/CancellableBlock.h"
#include "platform/dispatch/Queue.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace grantd {

// The bounded retry of failed sending sessions: a count raised at each failure, compared
// with the limit before it is raised, and one cancellable block scheduled at a fixed
// interval. Used on the sync controller's queue only.
class PRVDSyncRetry {
public:
    using Block = platform::dispatch::CancellableBlock;
    // Makes the retry block; null when it cannot be made.
    using BlockFactory = std::function<std::shared_ptr<Block>(std::function<void()>)>;

    enum class Outcome { Scheduled, LimitReached, NoBlock };

    // `run` gets the count as it was before the failure that scheduled it.
    Outcome schedule(const std::shared_ptr<platform::dispatch::Queue>& queue,
                     std::function<void(uint64_t previous)> run);
    // Cancels the scheduled block; a block that has started runs to its end.
    void cancel();
    // Cancels and sets the count back to 0.
    void reset();
    // The block ran: it is no longer held.
    void ran() {
        block_.reset();
        scheduled_ = false;
    }
    // A block is waiting to run (at the limit one is kept without being scheduled).
    bool isScheduled() const { return scheduled_; }

    uint64_t count() const { return count_; }
    void setCount(uint64_t count) { count_ = count; }
    uint64_t maxCount() const { return maxCount_; }
    void setMaxCount(uint64_t max) { maxCount_ = max; }
    uint64_t intervalSecs() const { return intervalSecs_; }
    void setIntervalSecs(uint64_t secs) { intervalSecs_ = secs; }
    const void* block() const { return block_.get(); }

    void setBlockFactoryForTesting(BlockFactory factory) { factory_ = std::move(factory); }

private:
    uint64_t count_ = 0;
    uint64_t maxCount_ = 5;
    uint64_t intervalSecs_ = 60;
    std::shared_ptr<Block> block_;
    bool scheduled_ = false;
    BlockFactory factory_;
};

} // namespace grantd
