#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace platform::extractor {

using SupplyCompletion = std::function<void(std::optional<Error> error, bool archiveComplete)>;
using FinishCompletion = std::function<void(std::optional<Error> error)>;

// The chunk queue between the callers of an extractor and its worker thread, and the one
// place that runs completions: each exactly once, with the stream's error once it has failed,
// whether the worker still runs or not. Completions run outside the lock.
class ExtractionStream {
public:
    using Bytes = std::shared_ptr<const Data>;
    enum class Take { Chunk, End, Stop };

    // Caller side.
    void supply(Bytes bytes, SupplyCompletion completion);
    void finish(FinishCompletion completion);
    // Fails everything pending and everything still to come with `error`; the first error wins.
    void fail(Error error);
    bool failed() const;

    // Worker side. Completes the chunk taken before (it has been consumed), then waits for the
    // next one, the end of the stream, or a failure (Stop).
    Take take(Bytes& out);
    // The whole archive has been seen: the chunk being read completes with the flag, and so does
    // every chunk after it.
    void archiveComplete();
    // After the archive completed: the finish completion runs with `error` (null: success).
    void end(std::optional<Error> error);
    // Bytes handed to the worker so far.
    uint64_t consumed() const;

private:
    struct Supply {
        Bytes bytes;
        SupplyCompletion completion;
    };
    using Pending = std::vector<std::function<void()>>;

    void completeCurrentLocked(Pending& out);
    static void run(Pending& pending);

    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Supply> queue_;
    std::optional<Supply> current_; // handed to the worker, not yet consumed
    FinishCompletion finish_;
    bool finishRequested_ = false;
    bool complete_ = false;
    std::optional<Error> error_;
    uint64_t consumed_ = 0;
};

} // namespace platform::extractor
