#include "platform/dispatch/ThreadPool.h"

#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Semaphore.h"
#include "tests/platform/dispatch/DispatchTestSupport.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

using namespace platform;
using namespace platform::dispatch;

namespace {

// A pool of the test's own; pools are never destroyed.
ThreadPool& pool(std::size_t width, std::size_t maxThreads) {
    return *new ThreadPool(ThreadPool::Limits{width, maxThreads});
}

// A wait the pool does not know about, as a handler stuck in a blocking call is.
class Gate {
public:
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [this] { return open_; });
    }
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

bool waitUntil(const std::function<bool()>& pred) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

struct Peak {
    std::atomic<std::size_t> value{0};
    void note(std::size_t n) {
        std::size_t seen = value.load();
        while (n > seen && !value.compare_exchange_weak(seen, n)) {
        }
    }
};

} // namespace

TEST(ThreadPool, BlockedWaitsGrowItOnlyUpToItsBound) {
    ThreadPool& p = pool(2, 4);
    constexpr int kBlocks = 10;
    Semaphore release, done;
    Peak peak;
    for (int i = 0; i < kBlocks; ++i)
        p.submit([&] {
            peak.note(p.threadCount());
            release.wait();
            done.signal();
        });
    ASSERT_TRUE(waitUntil([&] { return p.threadCount() == 4; }));
    for (int i = 0; i < kBlocks; ++i)
        release.signal();
    for (int i = 0; i < kBlocks; ++i)
        ASSERT_TRUE(dispatchtest::waitReal(done));
    EXPECT_LE(peak.value.load(), 4u);
    EXPECT_LE(p.threadCount(), 4u);
}

TEST(ThreadPool, WorkThatBlocksUnseenPinsNoMoreThanTheWidth) {
    ThreadPool& p = pool(2, 8);
    constexpr int kBlocks = 6;
    Gate gate;
    std::atomic<int> started{0};
    Semaphore done;
    for (int i = 0; i < kBlocks; ++i)
        p.submit([&] {
            ++started;
            gate.wait();
            done.signal();
        });
    // Threads start only when work is submitted or a worker blocks in a marked wait: the count
    // after the last submit is final.
    ASSERT_TRUE(waitUntil([&] { return started == 2; }));
    EXPECT_EQ(p.threadCount(), 2u);
    gate.open();
    for (int i = 0; i < kBlocks; ++i)
        ASSERT_TRUE(dispatchtest::waitReal(done));
}

// Each block hands the next one to the pool and waits for it: deeper than the width, only
// the marked waits let the chain finish.
TEST(ThreadPool, AChainOfSemaphoreWaitsDeeperThanTheWidthCompletes) {
    ThreadPool& p = pool(2, 16);
    constexpr int kDepth = 10;
    std::vector<std::unique_ptr<Semaphore>> links;
    for (int i = 0; i <= kDepth; ++i)
        links.push_back(std::make_unique<Semaphore>());
    std::function<void(int)> step = [&](int i) {
        if (i == kDepth) {
            links[i]->signal();
            return;
        }
        p.submit([&step, i] { step(i + 1); });
        links[i + 1]->wait();
        links[i]->signal();
    };
    p.submit([&] { step(0); });
    EXPECT_TRUE(dispatchtest::waitReal(*links[0]));
}

TEST(ThreadPool, AChainOfSyncsDeeperThanTheCoresCompletes) {
    const auto limits = ThreadPool::shared().limits();
    const std::size_t depth = limits.width + 8;
    if (depth + 2 > limits.maxThreads)
        GTEST_SKIP() << "the pool's bound is too close to its width here";
    std::vector<std::shared_ptr<Queue>> queues;
    for (std::size_t i = 0; i < depth; ++i)
        queues.push_back(Queue::serial("test.chain." + std::to_string(i)));
    std::function<void(std::size_t)> step = [&](std::size_t i) {
        if (i + 1 < depth)
            queues[i + 1]->sync([&step, i] { step(i + 1); });
    };
    Semaphore done;
    queues[0]->async([&] {
        step(0);
        done.signal();
    });
    EXPECT_TRUE(dispatchtest::waitReal(done));
    EXPECT_LE(ThreadPool::shared().threadCount(), limits.maxThreads);
}

// Every thread waits on awaited work: it still runs, on a thread past the bound, which takes
// nothing else; ordinary work waits for the pool's own threads.
TEST(ThreadPool, AwaitedWorkRunsWhenEveryThreadWaits) {
    ThreadPool& p = pool(1, 2);
    Semaphore awaited, done;
    std::atomic<int> waiting{0};
    for (int i = 0; i < 2; ++i)
        p.submit([&] {
            ++waiting;
            awaited.wait();
            done.signal();
        });
    ASSERT_TRUE(waitUntil([&] { return waiting == 2; }));
    std::atomic<bool> ordinaryRan{false};
    p.submit([&] { ordinaryRan = true; });
    p.submitAwaited([&] {
        EXPECT_FALSE(ordinaryRan.load()) << "ordinary work went first";
        awaited.signal();
        awaited.signal();
    });
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(dispatchtest::waitReal(done));
    EXPECT_TRUE(waitUntil([&] { return ordinaryRan.load(); }));
    EXPECT_TRUE(waitUntil([&] { return p.threadCount() <= 2; }));
}

TEST(ThreadPool, MaxThreadsSettingIsAWholePositiveNumber) {
    struct Case {
        const char* text;
        std::optional<std::size_t> expected;
    };
    const Case cases[] = {
        {"64", 64}, {"1", 1}, {"0", std::nullopt}, {"-3", std::nullopt}, {"12x", std::nullopt},
        {"", std::nullopt}, {nullptr, std::nullopt}, {"100000", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(none)");
        EXPECT_EQ(ThreadPool::parseMaxThreads(c.text), c.expected);
    }
    const auto limits = ThreadPool::defaultLimits();
    EXPECT_GE(limits.width, 2u);
    EXPECT_LE(limits.width, limits.maxThreads);
}

// A worker started while its starter runs as another user on that thread alone still runs
// its work as the process.
TEST(ThreadPoolCredentialsTest, AWorkerStartedFromASwitchedThreadRunsAsTheProcess) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to switch a thread's user";
    ThreadPool& fresh = pool(1, 1);
    std::atomic<long> workerUid{-1};
    std::atomic<long> starterUid{-1};
    Semaphore done(0);
    std::thread starter([&] {
        const gid_t group = 65534;
        ASSERT_EQ(::syscall(SYS_setgroups, 1, &group), 0);
        ASSERT_EQ(::syscall(SYS_setresgid, group, group, gid_t(-1)), 0);
        ASSERT_EQ(::syscall(SYS_setresuid, uid_t(65534), uid_t(65534), uid_t(-1)), 0);
        starterUid = long(::geteuid());
        fresh.submit([&] {
            workerUid = long(::geteuid());
            done.signal();
        });
    });
    starter.join();
    ASSERT_TRUE(done.wait(std::chrono::seconds(10)));
    EXPECT_EQ(starterUid.load(), 65534);
    EXPECT_EQ(workerUid.load(), 0);
    EXPECT_EQ(::geteuid(), 0u) << "the test's own thread was never switched";
}

// A thread running as another user for a while syncs onto an idle serial queue: the block
// still runs as the process, not on the caller's thread.
TEST(ThreadPoolCredentialsTest, ASyncFromASwitchedThreadRunsAsTheProcess) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to switch a thread's user";
    auto queue = Queue::serial("test.as-process");
    std::atomic<long> blockUid{-1};
    std::atomic<long> callerUid{-1};
    std::thread caller([&] {
        const gid_t group = 65534;
        ASSERT_EQ(::syscall(SYS_setgroups, 1, &group), 0);
        ASSERT_EQ(::syscall(SYS_setresgid, group, group, gid_t(-1)), 0);
        ASSERT_EQ(::syscall(SYS_setresuid, uid_t(65534), uid_t(65534), uid_t(-1)), 0);
        callerUid = long(::geteuid());
        queue->sync([&] { blockUid = long(::geteuid()); });
    });
    caller.join();
    EXPECT_EQ(callerUid.load(), 65534);
    EXPECT_EQ(blockUid.load(), 0);
}
