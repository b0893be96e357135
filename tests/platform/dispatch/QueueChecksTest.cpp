/*
 * Checks that misuse of queues, sources and groups ends the process with a telling message, and
 * that legitimate nested use does not. Each table entry sets up its own objects and runs in a
 * child process through EXPECT_DEATH, so an abort there leaves the test program alive. The fixture
 * skips its tests where the checks are off.
 */
#include "platform/dispatch/DataOrSource.h"
#include "platform/dispatch/Group.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/RunLoop.h"

#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace platform;
using namespace platform::dispatch;

namespace {

struct DeathCase {
    const char* name;
    std::function<void()> run;
    // A regular expression looked for in what the dying process writes to stderr, so part of the
    // message is enough.
    const char* message;
};

class QueueChecks : public ::testing::Test {
protected:
    void SetUp() override {
        if (!queueChecksEnabled())
            GTEST_SKIP() << "queue checks are off in this build";
        // Starts the test program afresh for each death test; a plain fork would carry over just
        // the calling thread and none that queues have started.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }

    static void expectDeaths(const std::vector<DeathCase>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // The alarm turns a missed deadlock into a death without the message.
            EXPECT_DEATH(
                {
                    alarm(10);
                    c.run();
                },
                c.message);
        }
    }
};

} // namespace

TEST_F(QueueChecks, SyncThatWouldDeadlockAborts) {
    expectDeaths({
        {"onto the serial queue it runs on",
         [] {
             auto a = Queue::serial("a");
             a->sync([&] { a->sync([] {}); });
         },
         "deadlock: sync onto queue 'a' from a block already running on it"},
        {"onto a queue that targets the one it runs on",
         [] {
             auto a = Queue::serial("a");
             auto child = Queue::serial("child", a);
             a->sync([&] { child->sync([] {}); });
         },
         "sync onto queue 'child' from a block running on 'a', which it targets"},
        {"back onto the queue that waits for it",
         [] {
             auto a = Queue::serial("a");
             auto b = Queue::serial("b");
             // a is held until b's block returns, and that block waits for a, so neither could
             // move on.
             a->sync([&] { b->sync([&] { a->sync([] {}); }); });
         },
         "sync onto queue 'a' from a block already running on it"},
        {"barrier onto the concurrent queue it runs on",
         [] {
             auto c = Queue::concurrent("c");
             // A plain sync from here could run inline, but a barrier has to wait for running
             // blocks, the caller's own included.
             c->sync([&] { c->barrierSync([] {}); });
         },
         "sync onto queue 'c' from a block already running on it"},
        {"onto the main queue from a main-queue block",
         [] {
             mainQueue()->async([] { mainQueue()->sync([] {}); });
             // The block above is merely queued; it gets its turn while the main loop runs in
             // here.
             runMainFor(std::chrono::seconds(10));
         },
         "sync onto queue 'velbin.main'"},
    });
}

TEST_F(QueueChecks, AssertOnQueueAcceptsTheTargetChainAndSyncCallers) {
    auto parent = Queue::serial("parent");
    auto child = Queue::serial("child", parent);
    auto other = Queue::serial("other");
    child->sync([&] { assertOnQueue(parent); });
    // A sync caller keeps hold of its own queue, so parent still counts as current inside other's
    // block. Passing means not aborting.
    parent->sync([&] { other->sync([&] { assertOnQueue(parent); }); });
    SUCCEED();
}

TEST_F(QueueChecks, MisuseAborts) {
    expectDeaths({
        {"block not on the asserted queue", [] { assertOnQueue(Queue::serial("q")); },
         "expected to run on queue 'q', running on no queue"},
        {"block on another queue",
         [] {
             auto q = Queue::serial("q");
             Queue::serial("elsewhere")->sync([&] { assertOnQueue(q); });
         },
         "expected to run on queue 'q', running on 'elsewhere'"},
        {"queue resumed more than suspended", [] { Queue::serial("q")->resume(); },
         "over-resume of queue 'q'"},
        {"source resumed more than suspended",
         [] {
             auto source = DataOrSource::create(nullptr);
             // A source starts suspended, so this first call is in order and the second is one too
             // many.
             source->resume();
             source->resume();
         },
         "over-resume of a source"},
        {"group left more than entered", [] { Group::create()->leave(); },
         "group left more often than entered"},
    });
}
