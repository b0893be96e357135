#include "platform/dispatch/Queue.h"

#include "platform/dispatch/CancellableBlock.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/dispatch/ThreadPool.h"
#include "tests/platform/dispatch/DispatchTestSupport.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <gtest/gtest.h>
#include <numeric>
#include <thread>
#include <vector>

using namespace platform;
using namespace platform::dispatch;
using dispatchtest::waitReal;

namespace {

// Counts blocks inside a section at once; any overlap is remembered.
struct OverlapProbe {
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};

    void run() {
        if (inside.fetch_add(1) != 0)
            overlapped = true;
        for (int i = 0; i < 50; ++i)
            std::this_thread::yield();
        inside.fetch_sub(1);
    }
};

} // namespace

TEST(SerialQueue, RunsBlocksOneAtATimeInOrder) {
    auto queue = Queue::serial("test.serial");
    OverlapProbe probe;
    std::vector<int> order;
    for (int i = 0; i < 300; ++i)
        queue->async([&, i] {
            probe.run();
            order.push_back(i);
        });
    queue->sync([] {});

    std::vector<int> expected(300);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(probe.overlapped);
}

TEST(SerialQueue, StaysSerialWhateverItTargets) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<Queue>()> target;
    } cases[] = {
        {"another serial queue", [] { return Queue::serial("test.parent"); }},
        {"the background global queue", [] { return globalQueue(QoS::Background); }},
        {"a concurrent queue", [] { return Queue::concurrent("test.concurrent"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = c.target();
        auto child = Queue::serial("test.child", target);
        OverlapProbe probe;
        std::atomic<bool> sawChain{true};
        for (int i = 0; i < 100; ++i) {
            child->async([&] {
                probe.run();
                if (Queue::current() != child || !target->isCurrent())
                    sawChain = false;
            });
            // Blocks of a serial target must not overlap the child's either.
            if (target->isSerial())
                target->async([&] { probe.run(); });
        }
        child->sync([] {});
        target->barrierSync([] {});
        EXPECT_FALSE(probe.overlapped);
        EXPECT_TRUE(sawChain);
    }
}

TEST(SerialQueue, WorkQueuedWhileSuspendedWaitsForTheLastResume) {
    // Blocks of `queue` go through `target`, so a sync on the target shows whether they could
    // have started.
    auto target = Queue::serial("test.target");
    auto queue = Queue::serial("test.suspended", QueueOptions{target, QoS::Utility, true});
    std::vector<int> ran;
    queue->async([&] { ran.push_back(1); });
    queue->suspend();
    queue->async([&] { ran.push_back(2); });

    target->sync([] {});
    EXPECT_TRUE(ran.empty());
    queue->resume();
    target->sync([] {});
    EXPECT_TRUE(ran.empty()) << "one suspension is still outstanding";

    queue->resume();
    queue->sync([] {});
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(SerialQueue, SuspendFromABlockHoldsBackTheBlocksAfterIt) {
    auto target = Queue::serial("test.target");
    auto queue = Queue::serial("test.queue", target);
    std::atomic<bool> later{false};
    queue->async([&] { queue->suspend(); });
    queue->async([&] { later = true; });
    target->sync([] {});
    EXPECT_FALSE(later);
    queue->resume();
    queue->sync([] {});
    EXPECT_TRUE(later);
}

// The caller is the queue's drain for one block: the queue (and a serial target) is held
// meanwhile, so blocks put on either wait for it, and the queue is the current one there.
TEST(SerialQueue, SyncOntoAnIdleQueueRunsOnTheCallersThreadHoldingIt) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<Queue>()> target;
    } cases[] = {
        {"over a global queue", [] { return globalQueue(); }},
        {"over an idle serial queue", [] { return Queue::serial("test.parent"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = c.target();
        auto queue = Queue::serial("test.idle", target);
        std::mutex mutex;
        std::vector<std::string> order;
        auto note = [&](const char* what) {
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back(what);
        };
        std::thread::id ranOn;
        bool current = false;
        bool targetHeld = false;
        queue->sync([&] {
            ranOn = std::this_thread::get_id();
            current = Queue::current() == queue && queue->isCurrent();
            targetHeld = target->isCurrent();
            queue->async([&] { note("queued on the queue"); });
            if (target->isSerial())
                target->async([&] { note("queued on the target"); });
            // Long enough for a block that did not wait to get in first.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            note("sync block");
        });
        EXPECT_EQ(Queue::current(), nullptr);
        queue->sync([] {});
        if (target->isSerial())
            target->sync([] {});
        EXPECT_EQ(ranOn, std::this_thread::get_id());
        EXPECT_TRUE(current);
        EXPECT_EQ(targetHeld, target->isSerial());
        ASSERT_FALSE(order.empty());
        EXPECT_EQ(order.front(), "sync block");
        EXPECT_EQ(order.size(), target->isSerial() ? 3u : 2u);
    }
}

// Idle, the block runs before the call returns, on the caller's thread; busy, the call returns
// at once (a caller that waited would hold up whatever it holds) and the block runs after the
// one that holds the queue.
TEST(SerialQueue, AsyncOrRunIfIdleRunsHereOnlyWhenTheQueueIsIdle) {
    auto queue = Queue::serial("test.run-if-idle");
    std::thread::id ranOn;
    bool current = false;
    queue->asyncOrRunIfIdle([&] {
        ranOn = std::this_thread::get_id();
        current = queue->isCurrent();
    });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(current);

    Semaphore holding, release, ran;
    std::vector<int> order;
    queue->async([&] {
        holding.signal();
        release.wait();
        order.push_back(1);
    });
    ASSERT_TRUE(waitReal(holding));
    queue->asyncOrRunIfIdle([&] {
        order.push_back(2);
        ran.signal();
    });
    EXPECT_TRUE(order.empty());
    release.signal();
    ASSERT_TRUE(waitReal(ran));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// More pool blocks than the pool has threads, each waiting in a sync onto one serial queue
// that is busy when they come: the queue's own drain still gets a thread, and all complete.
TEST(SerialQueue, SyncsFromEveryPoolThreadLetTheQueueStillRun) {
    const std::size_t maxThreads = ThreadPool::shared().limits().maxThreads;
    if (maxThreads > 256)
        GTEST_SKIP() << "the pool's bound is set too high for this test";
    const std::size_t blocks = maxThreads + 36;
    auto queue = Queue::serial("test.contended");
    Semaphore holding, release, done;
    queue->async([&] {
        holding.signal();
        release.wait();
    });
    ASSERT_TRUE(waitReal(holding));
    std::atomic<std::size_t> ran{0};
    for (std::size_t i = 0; i < blocks; ++i)
        globalQueue()->async([&] {
            queue->sync([&] { ++ran; });
            done.signal();
        });
    // Every thread the pool may have waits on the queue before it is let go.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ThreadPool::shared().threadCount() < maxThreads &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    release.signal();
    for (std::size_t i = 0; i < blocks; ++i)
        ASSERT_TRUE(waitReal(done)) << ran.load() << " of " << blocks << " ran";
    EXPECT_EQ(ran.load(), blocks);
}

TEST(Queue, SyncAcrossQueuesSeesTheWholeChainAsHeld) {
    auto a = Queue::serial("test.a");
    auto b = Queue::serial("test.b");
    auto c = Queue::concurrent("test.c");
    int value = 0;
    bool held = false;
    a->sync([&] {
        b->sync([&] {
            c->sync([&] {
                // A sync onto a concurrent queue one already runs on runs inline.
                c->sync([&] { value = 42; });
                held = Queue::current() == c && a->isCurrent() && b->isCurrent();
            });
        });
    });
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(held);
    EXPECT_EQ(Queue::current(), nullptr);
    EXPECT_FALSE(a->isCurrent());
}

TEST(ConcurrentQueue, RunsBlocksSideBySide) {
    auto queue = Queue::concurrent("test.concurrent");
    Semaphore first, second;
    std::atomic<bool> firstSawSecond{false}, secondSawFirst{false};
    // Each block finishes only while the other one runs.
    queue->async([&] {
        first.signal();
        firstSawSecond = waitReal(second);
    });
    queue->async([&] {
        second.signal();
        secondSawFirst = waitReal(first);
    });
    queue->barrierSync([] {});
    EXPECT_TRUE(firstSawSecond);
    EXPECT_TRUE(secondSawFirst);
}

TEST(ConcurrentQueue, BarrierRunsAloneBetweenTheBlocksAroundIt) {
    auto queue = Queue::concurrent("test.readers-writer");
    constexpr int kRounds = 20;
    std::atomic<int> readers{0};
    std::atomic<bool> violated{false};
    int value = 0; // written only by barriers: ThreadSanitizer sees any overlap
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < 6; ++i)
            queue->async([&, round] {
                readers.fetch_add(1);
                if (value != round)
                    violated = true;
                readers.fetch_sub(1);
            });
        queue->barrierAsync([&] {
            if (readers.load() != 0)
                violated = true;
            ++value;
        });
    }
    int seen = -1;
    queue->sync([&] { seen = value; });
    EXPECT_EQ(seen, kRounds);
    EXPECT_FALSE(violated);
}

TEST(Queue, CancelledBlockThatHasNotStartedDoesNothing) {
    auto queue = Queue::serial("test.cancel", QueueOptions{nullptr, QoS::Default, true});
    bool cancelledRan = false, keptRan = false;
    auto cancelled = CancellableBlock::create([&] { cancelledRan = true; });
    auto kept = CancellableBlock::create([&] { keptRan = true; });
    queue->async(cancelled);
    queue->async(kept);
    cancelled->cancel();
    queue->resume();
    queue->sync([] {});
    EXPECT_FALSE(cancelledRan);
    EXPECT_TRUE(keptRan);
}

TEST(Queue, BlocksMayOwnMoveOnlyState) {
    auto queue = Queue::serial("test.move-only");
    int seen = 0;
    queue->async([owned = std::make_unique<int>(7), &seen] { seen = *owned; });
    queue->sync([] {});
    EXPECT_EQ(seen, 7);
}

TEST(Queue, AfterWaitsTheScaledDelay) {
    // Real time: 30 s at a scale of 0.001 must come within the bound, which is far below 30 s.
    Clock::setScaleForTesting(0.001);
    Semaphore fired;
    auto queue = Queue::serial("test.after");
    queue->after(std::chrono::seconds(30), [&] { fired.signal(); });
    EXPECT_TRUE(fired.waitUntil(std::chrono::steady_clock::now() + std::chrono::seconds(5)));
    Clock::setScaleForTesting(1.0);
}
