/*
 * Exercises operations and the queue that runs them: order, priority, suspension, cancelling,
 * waiting and lifetime. Blocks write to a Journal, a Gate holds one in the middle of its run, and
 * semaphores signalled from completion blocks tell the test when to look, so order is forced and
 * not left to timing. Most tests use a queue with one slot, where an operation that is held up
 * keeps later ones waiting. Journals, gates and semaphores are captured by reference and so must
 * outlive the operations that use them.
 */
#include "platform/dispatch/JXOperationQueue.h"

#include "DispatchTestSupport.h"
#include "platform/dispatch/JXBlockOperation.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace platform::dispatch {
namespace {

using dispatchtest::waitReal;

// What ran, in order, from any thread.
class Journal {
public:
    void add(std::string entry) {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    // Returns a copy, so the caller can compare it after the lock is gone while other threads go
    // on adding.
    std::vector<std::string> entries() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return entries_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

static std::shared_ptr<JXOperationQueue> serialQueue(bool suspended = false) {
    auto queue = JXOperationQueue::create();
    queue->setName("test.serial");
    // One slot is what makes the queue serial. The suspended state is set before the caller can
    // add anything, so nothing slips through.
    queue->setMaxConcurrentOperationCount(1);
    queue->setQualityOfService(QoS::Utility);
    queue->setSuspended(suspended);
    return queue;
}

static std::shared_ptr<JXBlockOperation> recording(Journal& journal, std::string name,
                                                   Semaphore* done = nullptr) {
    auto op = JXBlockOperation::blockOperationWithBlock([&journal, name] { journal.add(name); });
    op->setName(name);
    // Without done there is no completion block, and the test has to wait some other way.
    if (done)
        op->setCompletionBlock([done] { done->signal(); });
    return op;
}

// Blocks in main() until released, and says when it started.
class Gate {
public:
    std::shared_ptr<JXBlockOperation> operation(std::string name, Journal& journal) {
        // One Gate serves one operation. A release() that comes before the block reaches its wait
        // is kept by the semaphore, so it isn't lost.
        auto op = JXBlockOperation::blockOperationWithBlock([this, &journal, name] {
            started_.signal();
            release_.wait();
            journal.add(name);
        });
        op->setName(name);
        return op;
    }
    bool waitStarted() { return waitReal(started_); }
    void release() { release_.signal(); }

private:
    Semaphore started_;
    Semaphore release_;
};

// Asynchronous: main() only records itself; the test finishes it.
class ManualOperation : public JXOperation {
public:
    bool isAsynchronous() const override { return true; }
    // Returning from here leaves the operation executing, since isAsynchronous() is true; it ends
    // when finish() is called.
    void main() override { mainRan_.signal(); }
    void finish() { setFinished(true); }
    bool waitMain() { return waitReal(mainRan_); }

private:
    Semaphore mainRan_;
};

TEST(JXOperationQueueTest, SerialQueueRunsOneAtATimeInTheOrderAdded) {
    auto queue = serialQueue();
    Journal journal;
    Gate gate;
    Semaphore done;
    queue->addOperation(gate.operation("first", journal));
    // Once first is known to hold the only slot, the two added next must line up behind it; the
    // count of 3 includes the running one.
    ASSERT_TRUE(gate.waitStarted());
    auto second = recording(journal, "second");
    queue->addOperation(second);
    queue->addOperation(recording(journal, "third", &done));
    EXPECT_FALSE(second->isExecuting());
    EXPECT_EQ(queue->operationCount(), 3u);
    gate.release();
    ASSERT_TRUE(waitReal(done));
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"first", "second", "third"}));
}

TEST(JXOperationQueueTest, SuspendedQueueStartsNothingUntilResumed) {
    auto queue = serialQueue(true);
    Journal journal;
    Semaphore done;
    auto op = recording(journal, "waiting", &done);
    queue->addOperation(op);
    // Another queue's work finishes meanwhile; the suspended one's has not started.
    auto other = serialQueue();
    auto probe = recording(journal, "probe");
    other->addOperation(probe);
    // By now work added later to another queue has run, so op had its chance to start wrongly.
    probe->waitUntilFinished();
    EXPECT_FALSE(op->isExecuting());
    EXPECT_FALSE(op->isFinished());
    EXPECT_TRUE(queue->isSuspended());
    queue->setSuspended(false);
    ASSERT_TRUE(waitReal(done));
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"probe", "waiting"}));
    EXPECT_EQ(queue->operationCount(), 0u);
}

TEST(JXOperationQueueTest, SuspendingLetsTheRunningOperationFinish) {
    auto queue = serialQueue();
    Journal journal;
    Gate gate;
    Semaphore done;
    auto running = gate.operation("running", journal);
    running->setCompletionBlock([&done] { done.signal(); });
    queue->addOperation(running);
    ASSERT_TRUE(gate.waitStarted());
    queue->setSuspended(true);
    auto next = recording(journal, "next");
    queue->addOperation(next);
    gate.release();
    ASSERT_TRUE(waitReal(done));
    EXPECT_FALSE(next->isExecuting());
    // The running operation has finished and left the list despite the suspension; the one added
    // afterwards stays.
    EXPECT_EQ(queue->operations(), (std::vector<std::shared_ptr<JXOperation>>{next}));
}

TEST(JXOperationQueueTest, HigherPriorityStartsFirstAndMayBeRaisedWhileWaiting) {
    auto queue = serialQueue(true);
    Journal journal;
    Semaphore done;
    // low is added first but ends last, so its signal means that all four have run.
    auto low = recording(journal, "low", &done);
    low->setQueuePriority(JXOperationQueuePriorityLow);
    auto normal1 = recording(journal, "normal1");
    auto normal2 = recording(journal, "normal2");
    auto veryHigh = recording(journal, "veryHigh");
    veryHigh->setQueuePriority(JXOperationQueuePriorityVeryHigh);
    for (const auto& op : {low, normal1, normal2, veryHigh})
        queue->addOperation(op);
    // A change made while waiting still counts: normal2 overtakes normal1 although it was added
    // later, which gives veryHigh, normal2, normal1, low.
    normal2->setQueuePriority(JXOperationQueuePriorityHigh);
    EXPECT_EQ(JXOperationQueuePriorityVeryHigh, 8);
    queue->setSuspended(false);
    ASSERT_TRUE(waitReal(done));
    EXPECT_EQ(journal.entries(),
              (std::vector<std::string>{"veryHigh", "normal2", "normal1", "low"}));
}

TEST(JXOperationQueueTest, CancelledOperationsFinishWithoutRunningWhenReached) {
    auto queue = serialQueue(true);
    Journal journal;
    Semaphore completions;
    auto a = recording(journal, "a", &completions);
    auto b = recording(journal, "b", &completions);
    queue->addOperation(a);
    queue->addOperation(b);
    // Cancelling marks the operations but does not take them out. They finish once the resumed
    // queue reaches them, with their completion blocks run and their main blocks skipped.
    queue->cancelAllOperations();
    EXPECT_TRUE(a->isCancelled());
    EXPECT_TRUE(b->isCancelled());
    // Still waiting in the suspended queue.
    EXPECT_EQ(queue->operationCount(), 2u);
    EXPECT_FALSE(a->isFinished());
    queue->setSuspended(false);
    ASSERT_TRUE(waitReal(completions));
    ASSERT_TRUE(waitReal(completions));
    b->waitUntilFinished();
    EXPECT_TRUE(a->isFinished());
    EXPECT_TRUE(journal.entries().empty());
}

TEST(JXOperationQueueTest, CancellingDoesNotStopTheRunningOperation) {
    auto queue = serialQueue();
    Semaphore release;
    std::atomic<bool> sawCancel{false};
    Semaphore started;
    // Declared ahead of its value because the block reads op through a reference; the assignment
    // is complete before addOperation() lets the block run.
    std::shared_ptr<JXBlockOperation> op;
    op = JXBlockOperation::blockOperationWithBlock([&] {
        started.signal();
        release.wait();
        // The cancel came while the block was waiting, so the block has to look at the flag itself
        // to notice.
        sawCancel = op->isCancelled();
    });
    queue->addOperation(op);
    ASSERT_TRUE(waitReal(started));
    queue->cancelAllOperations();
    release.signal();
    op->waitUntilFinished();
    EXPECT_TRUE(sawCancel);
    EXPECT_TRUE(op->isFinished());
}

TEST(JXOperationQueueTest, AsynchronousOperationHoldsTheSlotUntilItFinishes) {
    auto queue = serialQueue();
    Journal journal;
    Semaphore done;
    auto manual = std::make_shared<ManualOperation>();
    std::atomic<bool> completed{false};
    manual->setCompletionBlock([&] { completed = true; });
    queue->addOperation(manual);
    ASSERT_TRUE(manual->waitMain());
    auto next = recording(journal, "next", &done);
    queue->addOperation(next);
    EXPECT_TRUE(manual->isExecuting());
    EXPECT_FALSE(manual->isFinished());
    // main() has returned, yet the slot is still taken until finish() is called.
    EXPECT_FALSE(next->isExecuting());
    EXPECT_TRUE(journal.entries().empty());
    manual->finish();
    // No wait here: the completion block must have run before finish() returns.
    EXPECT_TRUE(completed);
    EXPECT_TRUE(manual->isFinished());
    EXPECT_FALSE(manual->isExecuting());
    ASSERT_TRUE(waitReal(done));
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"next"}));
    manual->finish(); // a second finish changes nothing
}

// An operation that runs others on a private queue and waits for them, as a set-up does.
TEST(JXOperationQueueTest, AnOperationMayWaitForOperationsOfAnotherQueue) {
    auto outer = serialQueue();
    Journal journal;
    auto op = JXBlockOperation::blockOperationWithBlock([&journal] {
        // The inner queue has its own slot. A step added to outer would wait for the slot held by
        // this operation, which in turn waits for the step.
        auto inner = serialQueue();
        for (const char* name : {"inner1", "inner2"}) {
            auto step = recording(journal, name);
            inner->addOperation(step);
            step->waitUntilFinished();
        }
        journal.add("outer");
    });
    Semaphore done;
    op->setCompletionBlock([&done] { done.signal(); });
    outer->addOperation(op);
    ASSERT_TRUE(waitReal(done));
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"inner1", "inner2", "outer"}));
}

// The wait covers what a running operation adds behind itself, and cancelled ones.
TEST(JXOperationQueueTest, WaitingForAllCoversOperationsAddedMeanwhile) {
    auto queue = serialQueue();
    Journal journal;
    Gate gate;
    auto first = gate.operation("first", journal);
    // late joins the queue when first completes, when the test may already be waiting, and the
    // wait must not end before it has run.
    first->setCompletionBlock(
        [&queue, &journal] { queue->addOperation(recording(journal, "late")); });
    queue->addOperation(first);
    auto cancelled = recording(journal, "cancelled");
    queue->addOperation(cancelled);
    cancelled->cancel();
    ASSERT_TRUE(gate.waitStarted());
    gate.release();
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(queue->operationCount(), 0u);
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"first", "late"}));
}

TEST(JXOperationQueueTest, AnOperationRunsOnceWhateverIsAskedOfIt) {
    Journal journal;
    auto op = recording(journal, "once");
    // start() works without a queue and has run the block by the time it returns; the second call
    // finds the operation finished and does nothing.
    op->start();
    op->start();
    auto queue = serialQueue();
    queue->addOperation(op); // finished: ignored
    EXPECT_EQ(queue->operationCount(), 0u);
    EXPECT_EQ(journal.entries().size(), 1u);

    auto twice = recording(journal, "twice");
    auto suspended = serialQueue(true);
    // Suspended so that twice stays put while the count is read. The repeat and the add to a
    // second queue are both ignored.
    suspended->addOperation(twice);
    suspended->addOperation(twice);
    queue->addOperation(twice); // belongs to the first queue it was added to
    EXPECT_EQ(suspended->operationCount(), 1u);
    EXPECT_EQ(queue->operationCount(), 0u);

    auto cancelled = recording(journal, "cancelled");
    cancelled->cancel();
    // Starting a cancelled operation finishes it without its block, so the journal still holds
    // just "once".
    cancelled->start();
    EXPECT_TRUE(cancelled->isFinished());
    EXPECT_EQ(journal.entries().size(), 1u);
}

TEST(JXOperationQueueTest, UnboundedQueueRunsOperationsSideBySide) {
    auto queue = JXOperationQueue::create();
    EXPECT_EQ(queue->maxConcurrentOperationCount(),
              JXOperationQueueDefaultMaxConcurrentOperationCount);
    Journal journal;
    Gate first;
    Gate second;
    queue->addOperation(first.operation("a", journal));
    queue->addOperation(second.operation("b", journal));
    // Both are under way at once.
    EXPECT_TRUE(first.waitStarted());
    // first is still held at its gate, so with one slot this would run out of time instead.
    EXPECT_TRUE(second.waitStarted());
    first.release();
    second.release();
    // The blocks point at this test's journal and gates, so they must be done before those go out
    // of scope.
    for (const auto& op : queue->operations())
        op->waitUntilFinished();
}

// An operation's own quality of service wins over its queue's; without one it has the queue's.
TEST(JXOperationQueueTest, AnOperationRunsAtItsOwnQualityOfService) {
    auto queue = serialQueue(); // utility
    struct Case {
        std::optional<QoS> own;
        QoS expected;
    };
    for (const Case c : {Case{QoS::Background, QoS::Background}, Case{std::nullopt, QoS::Utility},
                         Case{QoS::UserInitiated, QoS::UserInitiated}}) {
        bool onExpected = false;
        // Looks for the global queue of the expected quality from inside the running block. With
        // no own value, the Utility set in serialQueue() applies.
        auto op = JXBlockOperation::blockOperationWithBlock(
            [&] { onExpected = globalQueue(c.expected)->isCurrent(); });
        if (c.own)
            op->setQualityOfService(*c.own);
        queue->addOperation(op);
        op->waitUntilFinished();
        EXPECT_TRUE(onExpected) << int(c.expected);
    }
}

TEST(JXOperationQueueTest, DescriptionsCarryTheNames) {
    auto queue = serialQueue();
    Journal journal;
    auto op = recording(journal, "systemObserverPairedListChanged");
    // rfind() with position 0 matches only at the start; the address after 0x can differ from run
    // to run and is left out.
    EXPECT_EQ(op->description().rfind("<JXBlockOperation 0x", 0), 0u) << op->description();
    EXPECT_NE(op->description().find(": systemObserverPairedListChanged>"), std::string::npos);
    EXPECT_NE(queue->description().find(": test.serial>"), std::string::npos);
}

// Dropping a queue with operations still waiting frees them.
TEST(JXOperationQueueTest, QueueDroppedWithWaitingOperations) {
    Journal journal;
    // Observes the operation without keeping it alive. After the inner scope the test's op and the
    // queue are both gone, so expiry shows that nothing else owns it.
    std::weak_ptr<JXOperation> weak;
    {
        auto queue = serialQueue(true);
        auto op = recording(journal, "never");
        weak = op;
        queue->addOperation(op);
    }
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(journal.entries().empty());
}

// A retry sleep on the operation's thread reads the clock: the test's advance ends it.
class JXOperationQueueClockTest : public dispatchtest::ManualClockTest {};

TEST_F(JXOperationQueueClockTest, SleepOnTheOperationThreadEndsWhenTheClockAdvances) {
    auto queue = serialQueue();
    std::atomic<bool> woke{false};
    Semaphore done;
    auto op = JXBlockOperation::blockOperationWithBlock([&] {
        Clock::sleepFor(std::chrono::seconds(4));
        woke = true;
    });
    op->setCompletionBlock([&done] { done.signal(); });
    queue->addOperation(op);
    // Makes sure the operation is asleep before time moves: 3 s then falls short of its 4 s and
    // one more second completes them.
    clock_->waitForTimedWaiters(1);
    clock_->advance(std::chrono::seconds(3));
    EXPECT_FALSE(woke);
    clock_->advance(std::chrono::seconds(1));
    op->waitUntilFinished();
    EXPECT_TRUE(woke);
}

} // namespace
} // namespace platform::dispatch
