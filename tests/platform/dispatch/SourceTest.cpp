/*
 * Checks how timer, data-or, read and signal sources deliver events to a handler on a queue. A
 * source does nothing until its first resume, and what arrives between handler calls is merged
 * into the value that data() returns. On a serial queue an empty sync is a barrier: it returns
 * after the handler calls queued before it. Tests whose events come from other threads or the
 * system wait on semaphores through waitReal instead. Handlers capture locals by reference, so
 * those tests also wait for the cancel handler before returning.
 */
#include "platform/dispatch/DataOrSource.h"
#include "platform/dispatch/ReadSource.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/dispatch/SignalSource.h"
#include "platform/dispatch/Signals.h"
#include "platform/dispatch/TimerSource.h"
#include "tests/platform/dispatch/DispatchTestSupport.h"

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace platform;
using namespace platform::dispatch;
using namespace std::chrono_literals;
using dispatchtest::waitReal;

using TimerSourceTest = dispatchtest::ManualClockTest;

TEST_F(TimerSourceTest, RepeatsAndMergesFiresTheQueueHasNotTakenYet) {
    auto queue = Queue::serial("test.timer");
    std::vector<std::uint64_t> fires;
    auto timer = TimerSource::create(queue);
    timer->setEventHandler([&] { fires.push_back(timer->data()); });
    timer->setTimer(1s, 1s);
    timer->resume();

    clock_->advance(1s);
    queue->sync([] {});
    EXPECT_EQ(fires, (std::vector<std::uint64_t>{1}));

    // With the queue suspended, the fires at 2s, 3s and 4s cannot be delivered, so they add up to
    // a single call with data 3 instead of three calls with 1.
    queue->suspend();
    clock_->advance(3s);
    queue->resume();
    queue->sync([] {});
    EXPECT_EQ(fires, (std::vector<std::uint64_t>{1, 3}));

    timer->cancel();
    clock_->advance(5s);
    queue->sync([] {});
    EXPECT_EQ(fires.size(), 2u);
}

TEST_F(TimerSourceTest, SettingAgainMovesAOneShotTimer) {
    auto queue = Queue::serial("test.timer");
    int fired = 0;
    auto timer = TimerSource::create(queue);
    timer->setEventHandler([&] { ++fired; });
    timer->setTimer(5s);
    // The second call replaces the first date. The timer fires at 2s, and the later 10s advance
    // passes the old 5s date, which would raise the count to 2 if it were still armed.
    timer->setTimer(2s);
    timer->resume();

    clock_->advance(2s);
    queue->sync([] {});
    EXPECT_EQ(fired, 1);
    clock_->advance(10s);
    queue->sync([] {});
    EXPECT_EQ(fired, 1);
    timer->cancel();
}

TEST(DataOrSource, MergesWhileSuspendedAndDeliversOnceAfterTheLastResume) {
    auto queue = Queue::serial("test.data-or");
    std::vector<std::uint64_t> seen;
    auto source = DataOrSource::create(queue);
    source->setEventHandler([&] { seen.push_back(source->data()); });
    source->resume();

    source->suspend();
    // Suspensions nest: two suspends need two resumes before anything is delivered.
    source->suspend();
    source->mergeData(0x1);
    source->mergeData(0x2);
    source->mergeData(0);
    source->resume();
    queue->sync([] {});
    EXPECT_TRUE(seen.empty()) << "one suspension is still outstanding";

    source->mergeData(0x4);
    source->resume();
    queue->sync([] {});
    // 0x1 | 0x2 | 0x4 = 0x7 arrives in one call, and merging 0 adds no bits. The later 0x8 arrives
    // alone, which shows that a delivery clears the merged value.
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{0x7}));

    source->mergeData(0x8);
    queue->sync([] {});
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{0x7, 0x8}));
    source->cancel();
}

TEST(DataOrSource, HandlerNeverOverlapsItselfOnAConcurrentQueue) {
    auto source = DataOrSource::create(Queue::concurrent("test.concurrent"));
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::atomic<std::uint64_t> merged{0};
    Semaphore all, cancelled;
    source->setCancelHandler([&] { cancelled.signal(); }); // after the last handler call
    source->setEventHandler([&] {
        // fetch_add returns the count before this call, so anything but 0 means another call is
        // still inside.
        if (inside.fetch_add(1) != 0)
            overlapped = true;
        // fetch_or returns the old bits, so the data is ORed in again to get the new total: 0x7
        // before and 0x8 now give 0xf. Later calls may signal again, which is harmless because the
        // test waits once.
        if ((merged.fetch_or(source->data()) | source->data()) == 0xf)
            all.signal();
        // Yielding while the count is raised gives a second, wrongly concurrent call a better
        // chance to show itself.
        std::this_thread::yield();
        inside.fetch_sub(1);
    });
    source->resume();
    std::vector<std::thread> mergers;
    for (int t = 0; t < 4; ++t)
        mergers.emplace_back([&, t] {
            // Thread t merges only bit t, so a total of 0xf proves that data from all four threads
            // arrived.
            for (int i = 0; i < 500; ++i)
                source->mergeData(std::uint64_t(1) << t);
        });
    for (auto& merger : mergers)
        merger.join();
    EXPECT_TRUE(waitReal(all));
    source->cancel();
    EXPECT_TRUE(waitReal(cancelled));
    EXPECT_FALSE(overlapped);
}

TEST(Source, CancelHandlerRunsOnceAfterCancelOnceResumed) {
    struct Case {
        const char* name;
        std::function<void(Source&)> beforeCancel;
        std::function<void(Source&)> afterCancel;
        int cancelRunsBeforeAfterCancel; // seen just before afterCancel runs
    } cases[] = {
        {"running", [](Source& s) { s.resume(); }, [](Source&) {}, 1},
        {"suspended after a resume",
         [](Source& s) {
             s.resume();
             s.suspend();
         },
         [](Source&) {}, 1},
        {"never resumed: runs at the first resume", [](Source&) {}, [](Source& s) { s.resume(); },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto queue = Queue::serial("test.cancel");
        int cancels = 0;
        bool eventAfterCancel = false;
        auto source = DataOrSource::create(queue);
        // Would turn true if the data merged below were still delivered after the cancel.
        source->setEventHandler([&] { eventAfterCancel = source->isCancelled(); });
        source->setCancelHandler([&] { ++cancels; });
        c.beforeCancel(*source);
        source->suspend();
        source->mergeData(1); // held back by the suspension, then dropped by the cancel
        source->cancel();
        // The repeated cancel must not run the cancel handler a second time.
        source->cancel();
        queue->sync([] {});
        // A source resumed at least once runs its cancel handler even while suspended, so the
        // first two cases expect 1 here. The never resumed one is still at 0 and reaches 1 after
        // the resumes below.
        EXPECT_EQ(cancels, c.cancelRunsBeforeAfterCancel);
        c.afterCancel(*source);
        source->resume();
        queue->sync([] {});
        EXPECT_EQ(cancels, 1);
        EXPECT_FALSE(eventAfterCancel);
    }
}

namespace {

// Owns both ends of a non-blocking pipe. -1 marks an end that is already closed, so a test that
// closes one itself must swap in -1 to keep the destructor from closing the number again.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        EXPECT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
        read = fds[0];
        write = fds[1];
    }
    ~Pipe() {
        if (read >= 0)
            close(read);
        if (write >= 0)
            close(write);
    }
};

} // namespace

TEST(ReadSource, FiresWhileDataRemainsThenAtEndOfFile) {
    Pipe pipe;
    ASSERT_EQ(write(pipe.write, "abc", 3), 3);
    // Closing the write end now puts end of file right behind the three bytes.
    close(std::exchange(pipe.write, -1));

    auto queue = Queue::serial("test.read");
    std::vector<std::pair<std::uint64_t, std::string>> events; // (bytes ready, byte read)
    Semaphore cancelled;
    auto source = ReadSource::create(pipe.read, queue);
    ASSERT_NE(source, nullptr);
    source->setEventHandler([&] {
        char byte;
        auto n = read(pipe.read, &byte, 1); // one byte a call: the rest must fire again
        // data() still reports 3 after the first byte was read: it holds the count from when the
        // event was raised, not what is left.
        events.emplace_back(source->data(), n == 1 ? std::string(1, byte) : "");
        if (n == 0)
            source->cancel();
    });
    // The descriptor is closed only here, once the source is done with it; closing it earlier
    // could let its number be reused while still watched.
    source->setCancelHandler([&] {
        close(std::exchange(pipe.read, -1));
        cancelled.signal();
    });
    source->resume();

    ASSERT_TRUE(waitReal(cancelled));
    // The signal comes from inside the cancel handler; the sync lets that block finish before
    // events is read here.
    queue->sync([] {});
    EXPECT_EQ(events, (std::vector<std::pair<std::uint64_t, std::string>>{
                          {3, "a"}, {2, "b"}, {1, "c"}, {0, ""}}));
}

TEST(ReadSource, RefusesWhatEpollCannotWatch) {
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp ? tmp : "/tmp") + "/velbin-read-source-XXXXXX";
    int file = mkstemp(path.data());
    ASSERT_GE(file, 0);
    // The open descriptor keeps the unlinked file alive, so nothing is left on disk however the
    // test ends.
    unlink(path.c_str());
    // epoll refuses regular files, and -1 is no descriptor at all; both must give a null source.
    EXPECT_EQ(ReadSource::create(file, nullptr), nullptr);
    EXPECT_EQ(ReadSource::create(-1, nullptr), nullptr);
    close(file);
}

TEST(SignalSource, EverySourceOfTheSignalSeesIt) {
    // Must come before the kill, because the default action of an unblocked SIGUSR1 ends the
    // process.
    blockSignal(SIGUSR1);
    auto queue = Queue::serial("test.signal");
    Semaphore first, second, cancelled;
    auto a = SignalSource::create(SIGUSR1, queue);
    auto b = SignalSource::create(SIGUSR1, queue);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    a->setEventHandler([&] { first.signal(); });
    b->setEventHandler([&] { second.signal(); });
    a->setCancelHandler([&] { cancelled.signal(); });
    b->setCancelHandler([&] { cancelled.signal(); });
    a->resume();
    b->resume();

    ASSERT_EQ(kill(getpid(), SIGUSR1), 0);
    // Each source has its own semaphore, so one source firing twice cannot stand in for the other.
    EXPECT_TRUE(waitReal(first));
    EXPECT_TRUE(waitReal(second));
    a->cancel();
    b->cancel();
    EXPECT_TRUE(waitReal(cancelled));
    EXPECT_TRUE(waitReal(cancelled));
}
