#pragma once

#include "platform/dispatch/Queue.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace platform::dispatch {

// Something that happens (a timer fires, a descriptor becomes readable, a signal arrives, data
// is merged) turned into calls of an event handler on a queue. The kinds are TimerSource,
// ReadSource, SignalSource and DataOrSource.
//
// - A source is made suspended: set its handlers, then resume(). Suspensions nest and pair
//   with resumes; events that come while suspended are merged and delivered once, after the
//   last resume.
// - The event handler never runs twice at once, even on a concurrent queue. Events that come
//   while it is pending or running are merged into the next call; data() in the handler reads
//   what was merged for it.
// - cancel() stops further event handler calls (one already running finishes). The cancel
//   handler then runs once on the queue, after the last event handler call, as long as the
//   source has been resumed: a source cancelled before its first resume runs it at that
//   resume; a later suspension does not hold it back. After it, both handlers are released.
// - Once resumed, a source keeps itself alive until it is cancelled.
class Source : public std::enable_shared_from_this<Source> {
public:
    using Handler = std::function<void()>;

    virtual ~Source();
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    void setEventHandler(Handler handler);
    void setCancelHandler(Handler handler);
    void setTargetQueue(std::shared_ptr<Queue> queue);
    std::shared_ptr<Queue> targetQueue() const;

    void resume();
    void suspend();
    void cancel();
    bool isCancelled() const;

    // In the event handler: what its events carried (see each kind).
    std::uint64_t data() const { return data_.load(); }

protected:
    enum class Merge { Add, Or, Replace };

    explicit Source(std::shared_ptr<Queue> queue);

    // An event with `value`, merged with those not yet handled.
    void deliver(std::uint64_t value, Merge merge);
    // Stop watching, for good (called once, by cancel; subclasses also call it when destroyed).
    virtual void disarm() {}
    // After each event handler call.
    virtual void afterHandler() {}

private:
    void submitDueLocked();
    void runEventHandler();
    void runCancelHandler();

    mutable std::mutex mutex_;
    std::shared_ptr<Queue> queue_;
    Handler eventHandler_;
    Handler cancelHandler_;
    int suspensions_ = 1;
    bool resumedOnce_ = false;
    bool cancelled_ = false;
    bool eventPending_ = false;
    std::uint64_t pendingData_ = 0;
    bool handlerOut_ = false; // an event handler call is queued or running
    bool cancelHandlerOut_ = false;
    std::shared_ptr<Source> keepAlive_;
    std::atomic<std::uint64_t> data_{0};
};

} // namespace platform::dispatch
