/*
 * Passes chunks from the callers to one worker and answers each caller once its chunk is done
 * with. supply() queues a chunk; take() first completes the one it handed out before, then waits
 * for the next. One mutex guards the state: completions are gathered or moved out under the lock
 * and run after it is released, so a completion may call back into the stream. An error, once set,
 * is not replaced, and it answers both what is pending and what comes later.
 */
#include "platform/extractor/ExtractionStream.h"

#include "platform/extractor/FQExtractorOptions.h"

namespace platform::extractor {

void ExtractionStream::run(Pending& pending) {
    for (auto& completion : pending)
        completion();
    pending.clear();
}

void ExtractionStream::supply(Bytes bytes, SupplyCompletion completion) {
    std::unique_lock lock(mutex_);
    // The rejected completion runs on the caller's own thread before supply() returns, and a
    // stored error goes before the "already finished" one.
    if (error_ || finishRequested_) {
        Error error = error_ ? *error_
                             : Error::withDescription(kFQExtractorErrorDomain,
                                                      int64_t(FQExtractorError::Finished),
                                                      "The stream was already finished.");
        lock.unlock();
        completion(std::move(error), false);
        return;
    }
    queue_.push_back({std::move(bytes), std::move(completion)});
    lock.unlock();
    ready_.notify_one();
}

void ExtractionStream::finish(FinishCompletion completion) {
    std::unique_lock lock(mutex_);
    if (error_ || finishRequested_) {
        Error error = error_ ? *error_
                             : Error::withDescription(kFQExtractorErrorDomain,
                                                      int64_t(FQExtractorError::Finished),
                                                      "The stream was already finished.");
        lock.unlock();
        completion(std::move(error));
        return;
    }
    finishRequested_ = true;
    finish_ = std::move(completion);
    lock.unlock();
    ready_.notify_one();
}

void ExtractionStream::fail(Error error) {
    Pending pending;
    {
        std::lock_guard lock(mutex_);
        if (error_)
            return;
        error_ = error;
        // error_ is set by now, so the chunk in the worker's hands is answered with the error too.
        // The worker may still be reading it; the reference that take() gave out keeps the bytes
        // alive.
        completeCurrentLocked(pending);
        for (auto& supply : queue_)
            pending.push_back([c = std::move(supply.completion), error] { c(error, false); });
        queue_.clear();
        if (finish_)
            pending.push_back([c = std::move(finish_), error] { c(error); });
        finish_ = nullptr;
    }
    ready_.notify_all();
    run(pending);
}

bool ExtractionStream::failed() const {
    std::lock_guard lock(mutex_);
    return error_.has_value();
}

void ExtractionStream::completeCurrentLocked(Pending& out) {
    if (!current_)
        return;
    auto completion = std::move(current_->completion);
    current_.reset();
    if (error_)
        out.push_back([completion, error = *error_] { completion(error, false); });
    else
        out.push_back([completion, complete = complete_] { completion(std::nullopt, complete); });
}

ExtractionStream::Take ExtractionStream::take(Bytes& out) {
    Pending pending;
    Take result;
    {
        std::unique_lock lock(mutex_);
        completeCurrentLocked(pending);
        if (!pending.empty()) {
            // Answer the consumed chunk before waiting: its caller may be what sends the next.
            lock.unlock();
            run(pending);
            lock.lock();
        }
        // An error goes before queued chunks, and queued chunks before the end: a finish() right
        // after a supply() still lets the worker read that chunk first. The state is tested afresh
        // here because completions may have changed it while the lock was released.
        ready_.wait(lock, [&] { return error_ || !queue_.empty() || finishRequested_; });
        if (error_) {
            result = Take::Stop;
        } else if (!queue_.empty()) {
            current_ = std::move(queue_.front());
            queue_.pop_front();
            // Shares the bytes, so they stay valid for the worker after current_ is reset, for as
            // long as it keeps out.
            out = current_->bytes;
            consumed_ += out->size();
            result = Take::Chunk;
        } else {
            result = Take::End;
        }
    }
    return result;
}

void ExtractionStream::archiveComplete() {
    Pending pending;
    {
        std::lock_guard lock(mutex_);
        // Set first, since completeCurrentLocked() reads the flag for the chunk in hand.
        complete_ = true;
        completeCurrentLocked(pending);
    }
    run(pending);
}

void ExtractionStream::end(std::optional<Error> error) {
    if (error) {
        fail(std::move(*error));
        return;
    }
    FinishCompletion completion;
    {
        std::lock_guard lock(mutex_);
        if (error_)
            return; // fail() has answered the finish
        completion = std::move(finish_);
        finish_ = nullptr;
    }
    if (completion)
        completion(std::nullopt);
}

uint64_t ExtractionStream::consumed() const {
    std::lock_guard lock(mutex_);
    return consumed_;
}

} // namespace platform::extractor
