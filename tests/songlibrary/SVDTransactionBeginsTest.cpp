// Begins run one at a time and in order, on the queue or at once where they arrive.
#include "songlibrary/Daemon/service/SVDTransactionBegins.h"

#include "platform/dispatch/Queue.h"

#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace svdtest {
namespace {

using songvaultd::SVDTransactionBegins;

// Hands begins to SVDTransactionBegins over a serial queue and records which ones ran and in what
// order. enqueue puts a begin on the queue, while runAtOnce runs it within the call and passes on
// its answer, or returns false without running it when another is queued or under way. Blocks run
// on the queue and on the test's thread, so the shared record is guarded by a mutex.
class SVDTransactionBeginsTest : public ::testing::Test {
protected:
    void note(const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex);
        ran.push_back(what);
    }
    std::vector<std::string> runSoFar() {
        // Returns once everything queued earlier has run. On a suspended queue it would wait for
        // good, so tests resume first.
        queue->sync([] {});
        std::lock_guard<std::mutex> lock(mutex);
        return ran;
    }

    std::shared_ptr<platform::dispatch::Queue> queue =
        platform::dispatch::Queue::serial("svd-transaction-begins-test");
    // Built from queue, which therefore has to be declared above it.
    SVDTransactionBegins begins{queue};
    std::mutex mutex;
    std::vector<std::string> ran;
};

TEST_F(SVDTransactionBeginsTest, WithNothingQueuedABeginRunsAtOnceOnlyWhenItNeedsNoWait) {
    EXPECT_TRUE(begins.runAtOnce([&] {
        note("free");
        return true;
    }));
    EXPECT_FALSE(begins.runAtOnce([&] {
        note("would wait");
        return false;
    })) << "one that would wait is the caller's to queue";
    EXPECT_EQ(runSoFar(), (std::vector<std::string>{"free", "would wait"}));
}

// A begin that arrives behind a queued one, or beside one under way, is not run at once.
TEST_F(SVDTransactionBeginsTest, NoBeginRunsAtOnceWhileOneIsQueuedOrUnderWay) {
    std::promise<void> started, release;
    begins.enqueue([&] {
        note("first, waiting in the pool");
        started.set_value();
        release.get_future().wait();
    });
    begins.enqueue([&] { note("second"); });
    // Makes sure the first begin is running, not merely queued, when the next one is tried.
    started.get_future().wait();
    EXPECT_FALSE(begins.runAtOnce([&] {
        note("at once");
        return true;
    }));
    release.set_value();
    EXPECT_EQ(runSoFar(), (std::vector<std::string>{"first, waiting in the pool", "second"}));

    // Keeps the third begin queued but not started, so the refusal below can only come from its
    // place in the queue.
    queue->suspend();
    begins.enqueue([&] { note("third"); });
    EXPECT_FALSE(begins.runAtOnce([&] {
        note("at once");
        return true;
    })) << "the third came first";
    queue->resume();
    EXPECT_EQ(runSoFar().back(), "third");
    EXPECT_TRUE(begins.runAtOnce([&] {
        note("at once");
        return true;
    })) << "the queue has drained";
}

} // namespace
} // namespace svdtest
